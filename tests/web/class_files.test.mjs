// class_files.mjs: what a teacher chooses, read: saved works chosen as they
// are and in archives, in folders at any depth, as Blobs and as bytes; the
// files that cannot be read, each with the reason, whatever they are; what
// macOS adds to an archive passed over; a file too big not read.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { file_errors, file_limit, read_chosen } from '../../src/web/class_files.mjs';
import { read_work, work_errors } from '../../src/web/saved_work.mjs';
import { zip_errors } from '../../src/web/zip_read.mjs';
import { check, seeds } from './fuzz/class_files.mjs';
import { project } from './support/paths.mjs';
import { one_cycle } from './support/saved_works.mjs';
import { make_zip } from './support/zip_make.mjs';

const encoded = (text) => new TextEncoder().encode(text);
const file = (name, data) => ({ name, bytes: typeof data === 'string' ? encoded(data) : data });
const fixture = (name) => new Uint8Array(readFileSync(join(project, 'tests/web/fixtures/class',
                                                          name)));

// What read_chosen() found, in short: each work as [where, name typed],
// each file not read as [name, reason], and the count passed over.
async function found(files) {
  const { works, unread, skipped } = await read_chosen(files);
  return {
    works: works.map(({ source: { file: chosen, entry, folder }, work }) =>
      [entry === null ? chosen : `${chosen}: ${folder} | ${entry}`, work.name]),
    unread: unread.map(({ name, reason }) => [name, reason]),
    skipped,
  };
}

const anna = one_cycle('Anna', 8, 8);
const bruno = one_cycle('Bruno', 8, 14);

describe('the files chosen', { timeout: 60_000 }, () => {
  it('give every saved work, as they are or in archives, in folders at any depth', async () => {
    const archive = make_zip([
      { name: 'classe/', data: '', method: 0 },
      { name: 'classe/3A/Anna/', data: '', method: 0 },
      { name: 'classe/3A/Anna/raddoppio.txt', data: anna, descriptor: true },
      { name: '__MACOSX/classe/3A/Anna/._raddoppio.txt', data: '\0\x05\x16\x07' },
      { name: 'classe/.DS_Store', data: '\0\0\0\x01Bud1' },
      { name: 'classe/3A/Thumbs.db', data: '\xd0\xcf\x11\xe0' },
      { name: '.DS_Store', data: '\0\0\0\x01Bud1' },
      { name: 'desktop.ini', data: '[.ShellClassInfo]' },
      { name: 'bruno.txt', data: bruno, method: 0 },
      // Works named as no one would, not passed over for it.
      ...['.DS_Store.txt', 'Thumbs.db.txt', 'desktop.ini.txt', 'x__MACOSX/a.txt', 'mimetype.txt',
          'Anna/mimetype', 'x[Content_Types].xml'].map((name) => ({ name, data: anna })),
    ]);
    assert.deepEqual(await found([file('anna.txt', anna), file('classe.zip', archive),
                                  file('moodle.zip', fixture('info-zip.zip')),
                                  file('drive.zip', fixture('python-streamed.zip'))]), {
      works: [
        ['anna.txt', 'Anna'],
        ['classe.zip: classe/3A/Anna/ | classe/3A/Anna/raddoppio.txt', 'Anna'],
        ['classe.zip:  | bruno.txt', 'Bruno'],
        ['classe.zip:  | .DS_Store.txt', 'Anna'], ['classe.zip:  | Thumbs.db.txt', 'Anna'],
        ['classe.zip:  | desktop.ini.txt', 'Anna'],
        ['classe.zip: x__MACOSX/ | x__MACOSX/a.txt', 'Anna'],
        ['classe.zip:  | mimetype.txt', 'Anna'], ['classe.zip: Anna/ | Anna/mimetype', 'Anna'],
        ['classe.zip:  | x[Content_Types].xml', 'Anna'],
        ["moodle.zip: Niccolò D'Amico_123457_assignsubmission_file_/ | Niccolò D'Amico_" +
         '123457_assignsubmission_file_/raddoppio-2026-12-18.txt', ''],
        ['moodle.zip: Mario Rossi_123456_assignsubmission_file_/ | Mario Rossi_123456_' +
         'assignsubmission_file_/raddoppio-2026-12-18-Mario-Rossi.txt', 'Mario Rossi'],
        ['drive.zip: Mario Rossi_123456_assignsubmission_file_/ | Mario Rossi_123456_' +
         'assignsubmission_file_/raddoppio-2026-12-18-Mario-Rossi.txt', 'Mario Rossi'],
        ["drive.zip: Niccolò D'Amico_123457_assignsubmission_file_/ | Niccolò D'Amico_" +
         '123457_assignsubmission_file_/raddoppio-2026-12-18.txt', ''],
      ],
      unread: [],
      skipped: 5,
    });
  });

  it('give the record the file holds, without its transcript', async () => {
    const { works: [{ source, work }] } = await read_chosen([file('anna.txt', anna)]);
    assert.deepEqual(source, { file: 'anna.txt', entry: null, folder: '' });
    const { transcript, ...record } = read_work(anna).work;
    assert.deepEqual(work, record);
    assert.ok(transcript.length > 0);
  });

  it('are read as Blobs, as a browser gives them', async () => {
    const archive = make_zip([{ name: 'Anna/raddoppio.txt', data: anna }]);
    assert.deepEqual(await found([new File([encoded(bruno)], 'bruno.txt'),
                                  new File([archive], 'classe.zip')]),
                     { works: [['bruno.txt', 'Bruno'],
                               ['classe.zip: Anna/ | Anna/raddoppio.txt', 'Anna']],
                       unread: [], skipped: 0 });
  });

  it('are read as an editor may have saved them again', async () => {
    assert.deepEqual((await found([file('crlf.txt', `\uFEFF${anna.replace(/\n/g, '\r\n')}`)]))
      .works, [['crlf.txt', 'Anna']]);
  });

  it('that cannot be read are listed, each with the reason in the teacher’s words', async () => {
    const cases = [
      ['vuoto.txt', '', 'il file è vuoto'],
      ['foto.png', new Uint8Array([0x89, 0x50, 0x4e, 0x47]),
       'non è un lavoro salvato da raddoppio'],
      ['latin1.txt', new Uint8Array(Buffer.from(anna.replace('Anna', 'Niccolò'), 'latin1')),
       'non è testo in UTF-8: forse è stato salvato di nuovo con un’altra codifica'],
      ['nuovo.txt', anna.replace('Formato: 1', 'Formato: 2'),
       'salvato da una versione più recente della pagina: aggiornala'],
      ['tagliato.txt', anna.slice(0, 300), 'il file è incompleto: manca la fine'],
      ['rotto.txt', anna.replace('Cicli:', 'Cicli'),
       'il file è stato modificato o è danneggiato'],
      ['ritoccato.txt', anna.replace('giuste: 1', 'giuste: 2'),
       'il file è stato modificato: le previsioni non corrispondono ai valori'],
      ['grande.txt', new Uint8Array(file_limit + 1),
       'è troppo grande per essere un lavoro salvato (più di 4 MB)'],
      ['vuoto.zip', make_zip([]), 'lo ZIP non contiene lavori salvati'],
      ['rotto.zip', make_zip([]).subarray(0, 10), 'lo ZIP è danneggiato'],
      ['tanti.zip', make_zip(Array.from({ length: 5001 }, (_, i) => ({ name: `${i}`, data: '',
                                                                        method: 0 }))),
       'lo ZIP contiene più di 5000 file'],
      ['enorme.zip', make_zip([{ name: 'a', data: 'x', size: 50 * 1048576 + 1 }]),
       'lo ZIP è troppo grande: estratto supererebbe i 50 MB'],
      ['cifrato.zip', make_zip([{ name: 'a', data: anna, flags: 1 }]),
       'cifrato.zip › a: è cifrato o compresso in un modo che la pagina non sa leggere'],
      ['guasto.zip', make_zip([{ name: 'a', data: anna, crc: 1 }]),
       'guasto.zip › a: è danneggiato nello ZIP'],
    ];
    const { unread } = await read_chosen(cases.map(([name, data]) => file(name, data)));
    assert.deepEqual(unread.map(({ name, reason }) => `${name}: ${reason}`),
                     cases.map(([name, , said]) => (said.includes('›') ? said
                       : `${name}: ${said}`)));
  });

  it('in an archive, named in it, and the archive no more when it holds none', async () => {
    const photo = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
    assert.deepEqual((await found([file('foto.zip', make_zip([{ name: 'a.png', data: photo }])),
                                   file('vuoto.zip', make_zip([{ name: 'a/', data: '',
                                                                 method: 0 }]))])).unread,
                     [['foto.zip › a.png', work_errors.not_work],
                      ['vuoto.zip', file_errors.no_works]]);
  });

  it('that cannot be read are listed, each with the reason', async () => {
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
    const docx = make_zip([{ name: '[Content_Types].xml', data: '<Types/>' },
                           { name: 'word/document.xml', data: '<w:document/>' }]);
    const odt = make_zip([{ name: 'mimetype', data: 'application/vnd.oasis.opendocument.text',
                            method: 0 }, { name: 'content.xml', data: '<office/>' }]);
    const utf16 = (text, little) => {
      const bytes = Buffer.from(`\uFEFF${text}`, 'utf16le');
      return new Uint8Array(little ? bytes : bytes.swap16());
    };
    const cases = [
      ['vuoto.txt', '', work_errors.empty],
      ['foto.png', png, work_errors.not_work],
      ['foto.jpg', new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 16]), work_errors.not_work],
      ['compito.pdf', encoded('%PDF-1.7\n%\xe2\xe3\xcf\xd3'), work_errors.not_work],
      ['compito.docx', docx, work_errors.not_work],
      ['compito.odt', odt, work_errors.not_work],
      ['compito.rtf', encoded('{\\rtf1\\ansi ciao}'), work_errors.not_work],
      ['programma.exe', new Uint8Array([0x4d, 0x5a, 0x90, 0, 3, 0, 0, 0, 0xff, 0xfe]),
       work_errors.not_work],
      ['latin1.txt', new Uint8Array(Buffer.from(anna.replace('Anna', 'Niccolò'), 'latin1')),
       file_errors.not_utf8],
      ['notepad-unicode.txt', utf16(anna, true), file_errors.not_utf8],
      ['utf-16-be.txt', utf16(anna, false), file_errors.not_utf8],
      ['appunti.txt', 'Istruzione 1: 8\n', work_errors.not_work],
      ['nuovo.txt', anna.replace('Formato: 1', 'Formato: 2'), work_errors.newer],
      ['tagliato.txt', anna.slice(0, 300), work_errors.cut],
      ['rotto.zip', make_zip([{ name: 'a.txt', data: anna }]).subarray(0, 100),
       zip_errors.damaged],
      ['vuoto.zip', make_zip([]), file_errors.no_works],
      ['mac.zip', make_zip([{ name: '__MACOSX/._a.txt', data: 'x' }]), file_errors.no_works],
    ];
    assert.deepEqual(await found(cases.map(([name, data]) => file(name, data))),
                     { works: [], unread: cases.map(([name, , reason]) => [name, reason]),
                       skipped: 1 });
  });

  it('in an archive, that cannot be read are listed by their path in it', async () => {
    const archive = make_zip([
      { name: 'Anna/raddoppio.txt', data: anna },
      { name: 'Bruno/raddoppio.txt', data: bruno, crc: 1 },
      { name: 'Carla/foto.png', data: new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a]) },
      { name: 'Dario/raddoppio.zip', data: make_zip([{ name: 'a.txt', data: anna }]) },
      { name: 'Elena/video.mp4', data: 'x', size: file_limit + 1 },
      { name: 'Franco/raddoppio.txt', data: anna, flags: 1 },
    ]);
    assert.deepEqual(await found([file('classe.zip', archive)]), {
      works: [['classe.zip: Anna/ | Anna/raddoppio.txt', 'Anna']],
      unread: [['classe.zip › Bruno/raddoppio.txt', zip_errors.entry_damaged],
               ['classe.zip › Carla/foto.png', work_errors.not_work],
               ['classe.zip › Dario/raddoppio.zip', work_errors.not_work],
               ['classe.zip › Elena/video.mp4', file_errors.too_big],
               ['classe.zip › Franco/raddoppio.txt', zip_errors.unreadable]],
      skipped: 0,
    });
  });

  it('no bigger than a saved work may be are read at once', async () => {
    // A Blob that says what was read of it.
    const watched = (blob, name, read) => ({ name, size: blob.size, slice: (start, end) => {
      read.push([start, end]);
      return blob.slice(start, end);
    } });
    for (const [size, zip] of [[file_limit, false], [300, true]]) {
      const read = [];
      const data = zip ? make_zip([{ name: 'a.txt', data: anna }]) : new Uint8Array(size);
      const { unread, works } = await read_chosen([watched(new Blob([data]), 'f', read)]);
      assert.deepEqual(read, [[0, data.length]], `${size} bytes`);
      assert.equal(zip ? works.length : unread[0].reason, zip ? 1 : work_errors.not_work);
    }
    // An archive bigger than that is read a slice at a time; an entry as big
    // as a work may be is read.
    const read = [];
    const archive = make_zip([{ name: 'a.txt', data: anna },
                              { name: 'b.txt', data: new Uint8Array(file_limit), method: 0 }]);
    const { works, unread } = await read_chosen([watched(new Blob([archive]), 'f.zip', read)]);
    assert.deepEqual([works.length, unread], [1, [{ name: 'f.zip › b.txt',
                                                    reason: work_errors.not_work }]]);
    assert.deepEqual(read[0], [0, 4]);
    assert.ok(read.every(([start, end]) => end - start <= file_limit + 64), 'a slice too big');
  });

  it('too big is not read', async () => {
    // A Blob that says what was read of it.
    const read = [];
    const big = new Blob([new Uint8Array(file_limit + 1)]);
    const watched = { name: 'grande.txt', size: big.size,
                      slice: (start, end) => {
                        read.push([start, end]);
                        return big.slice(start, end);
                      } };
    assert.deepEqual(await found([watched]),
                     { works: [], unread: [['grande.txt', file_errors.too_big]], skipped: 0 });
    assert.deepEqual(read, [[0, 4]]);
  });
});

describe('the inputs of the fuzz', { timeout: 120_000 }, () => {
  it('are each read, or refused with a reason, in time and in bounds', async () => {
    for (const { name, bytes } of seeds())
      assert.equal(await check(bytes), null, name);
  });
});
