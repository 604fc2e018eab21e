// zip_read.mjs: the archives a teacher chooses, read as the page reads them:
// what platforms and tools write (stored and deflated entries, data
// descriptors, names in UTF-8 with and without their flag and in code page
// 437, folders, ZIP64), and, refused with the reason, what is damaged, cut,
// split, too big or lies about its sizes, without expanding what it
// refuses.
//
// fixtures/class/info-zip.zip was made by Info-ZIP's zip 3.0 (`zip -r` of
// two folders named as Moodle names a student's, each holding a saved work:
// folders, extra fields, UTF-8 names without their flag);
// python-streamed.zip by Python 3.11's zipfile, writing to a stream it
// cannot seek, with force_zip64 (a data descriptor after each entry, ZIP64
// extra fields in the local headers, the flag on the UTF-8 name).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { deflateRawSync } from 'node:zlib';

import { bytes_source, entry_bytes, zip_entries, zip_errors, zip_limits }
  from '../../src/web/zip_read.mjs';
import { zip_deflate, zip_store } from '../../src/web/zip_store.mjs';
import { project } from './support/paths.mjs';
import { one_cycle } from './support/saved_works.mjs';
import { make_zip } from './support/zip_make.mjs';

const fixture = (name) => new Uint8Array(readFileSync(join(project, 'tests/web/fixtures/class',
                                                          name)));
const text = (bytes) => new TextDecoder().decode(bytes);

// A source of `bytes` that counts the bytes read from it.
function counted(bytes) {
  const source = bytes_source(bytes);
  const counting = { size: source.size, read_bytes: 0,
                     read: async (start, end) => {
                       const read = await source.read(start, end);
                       counting.read_bytes += read.length;
                       return read;
                     } };
  return counting;
}

// The DecompressionStream `real` with what is written to it counted, in
// fed_bytes.
let fed_bytes = 0;
function fed_counted(real) {
  return class extends real {
    constructor(format) {
      super(format);
      const writer = super.writable.getWriter();
      fed_bytes = 0;
      Object.defineProperty(this, 'writable', { value: new WritableStream({
        write(chunk) {
          fed_bytes += chunk.length;
          return writer.write(chunk);
        },
        close: () => writer.close(),
        abort: (reason) => writer.abort(reason),
      }) });
    }
  };
}

// Every entry of the archive `bytes`: [name, text, or { error }], folders
// as [name, 'folder'].
async function contents(bytes) {
  const source = bytes_source(bytes);
  const { entries, error } = await zip_entries(source);
  if (error !== undefined)
    return { error };
  return Promise.all(entries.map(async (entry) => {
    if (entry.folder)
      return [entry.name, 'folder'];
    const read = await entry_bytes(source, entry);
    return [entry.name, read.error === undefined ? text(read.bytes) : { error: read.error }];
  }));
}

const mario = one_cycle('Mario Rossi', 8, 8);
const anonymous = one_cycle('', 8, 10);

describe('the archives read', { timeout: 60_000 }, () => {
  it('as platforms and tools write them', async () => {
    const moodle = ['Mario Rossi_123456_assignsubmission_file_/',
                    'Niccolò D\'Amico_123457_assignsubmission_file_/'];
    const files = [`${moodle[0]}raddoppio-2026-12-18-Mario-Rossi.txt`,
                   `${moodle[1]}raddoppio-2026-12-18.txt`];
    assert.deepEqual(await contents(fixture('info-zip.zip')),
                     [[moodle[1], 'folder'], [files[1], anonymous],
                      [moodle[0], 'folder'], [files[0], mario]]);
    assert.deepEqual(await contents(fixture('python-streamed.zip')),
                     [[files[0], mario], [files[1], anonymous]]);
    const ours = [{ name: 'a.txt', data: new TextEncoder().encode(mario) },
                  { name: 'cartella/b.txt', data: new TextEncoder().encode('') }];
    for (const bytes of [zip_store(ours, new Date(2026, 11, 18)),
                         await zip_deflate(ours, new Date(2026, 11, 18))])
      assert.deepEqual(await contents(bytes), [['a.txt', mario], ['cartella/b.txt', '']]);
  });

  it('with every field as each writer may set it', async () => {
    const entries = [
      { name: 'Anna/', data: '', method: 0 },
      { name: 'Anna/stored.txt', data: 'conservato', method: 0 },
      { name: 'Anna/deflated.txt', data: mario },
      { name: 'descriptor.txt', data: mario, descriptor: true },
      { name: 'stored-descriptor.txt', data: 'x', method: 0, descriptor: true },
      { name: 'Zoë/è.txt', data: 'utf-8 con il flag' },
      // macOS's Archive Utility: UTF-8, decomposed, without the flag.
      { name: 'Zoe\u0308/mac.txt', data: 'utf-8 senza flag', utf8_flag: false },
      // Windows' compressed folders: the DOS code page.
      { name: new Uint8Array([...Buffer.from('Niccol'), 0x95, 0x5c, 0x82, 0x2e, 0x74, 0x78, 0x74]),
        data: 'cp437' },
      { name: 'vuoto.txt', data: '' },
      // A line of code page 437, which no name holds.
      { name: new Uint8Array([0x41, 0xc9, 0x2e, 0x74, 0x78, 0x74]), data: '' },
    ];
    const expected = [['Anna/', 'folder'], ['Anna/stored.txt', 'conservato'],
                      ['Anna/deflated.txt', mario], ['descriptor.txt', mario],
                      ['stored-descriptor.txt', 'x'], ['Zoë/è.txt', 'utf-8 con il flag'],
                      ['Zoë/mac.txt', 'utf-8 senza flag'], ['Niccolò/é.txt', 'cp437'],
                      ['vuoto.txt', ''], ['A\ufffd.txt', '']];
    assert.deepEqual(await contents(make_zip(entries)), expected);
    assert.deepEqual(await contents(make_zip(entries, { zip64: true })), expected, 'ZIP64');
    assert.deepEqual(await contents(make_zip(entries, { comment: 'un commento, PK\x05\x06' })),
                     expected, 'with a comment');
    assert.deepEqual(await contents(make_zip([])), []);
  });
});

describe('the archives refused', { timeout: 60_000 }, () => {
  it('whole, with the reason', async () => {
    const good = make_zip([{ name: 'a.txt', data: mario }]);
    const many = Array.from({ length: zip_limits.entries + 1 },
                            (_, i) => ({ name: `${i}`, data: '', method: 0 }));
    const cases = [
      [new Uint8Array(0), zip_errors.damaged],
      [new TextEncoder().encode(mario), zip_errors.damaged],
      [good.subarray(0, good.length - 1), zip_errors.damaged],
      [good.subarray(0, good.length - 30), zip_errors.damaged],
      [good.subarray(40), zip_errors.damaged],
      [make_zip([{ name: 'a.txt', data: mario }], { disk: 1 }), zip_errors.damaged],
      [make_zip([{ name: 'a.txt', data: mario }], { zip64: true, disk: 2 }), zip_errors.damaged],
      [make_zip(many), zip_errors.too_many],
      [make_zip(many, { zip64: true }), zip_errors.too_many],
      [make_zip([{ name: 'a.txt', data: 'x', size: zip_limits.total + 1 }]), zip_errors.too_big],
      [make_zip([{ name: 'a.txt', data: 'x', size: zip_limits.total / 2 },
                 { name: 'b.txt', data: 'x', size: zip_limits.total / 2 + 1 }]),
       zip_errors.too_big],
    ];
    for (const [bytes, error] of cases)
      assert.deepEqual(await zip_entries(bytes_source(bytes)), { error }, `${bytes.length}`);
    assert.equal((await zip_entries(bytes_source(
      make_zip([{ name: 'a.txt', data: 'x', size: zip_limits.total }])))).entries.length, 1,
    'as big as the limit');
  });

  it('too big, from its central directory alone', async () => {
    // An entry that says it holds 60 MB: refused before any is expanded.
    const bytes = make_zip([{ name: 'a.txt', data: mario },
                            { name: 'zeros', data: 'x', size: 60 * 1024 * 1024 }]);
    const source = counted(bytes);
    assert.deepEqual(await zip_entries(source), { error: zip_errors.too_big });
    assert.ok(source.read_bytes < 66_000, `${source.read_bytes} bytes read`);
  });

  it('by entry, with the reason', async () => {
    const data = new TextEncoder().encode(mario);
    const deflated = deflateRawSync(data);
    const cases = [
      [{ data: mario, flags: 1 }, zip_errors.unreadable],
      [{ data: mario, method: 12 }, zip_errors.unreadable],
      [{ data: mario, crc: 12345 }, zip_errors.entry_damaged],
      [{ data: mario, size: data.length - 1 }, zip_errors.entry_damaged],
      [{ data: mario, size: data.length + 1 }, zip_errors.entry_damaged],
      [{ data: mario, method: 0, size: data.length - 1 }, zip_errors.entry_damaged],
      [{ data: mario, packed: deflated.subarray(0, deflated.length - 3) },
       zip_errors.entry_damaged],
      [{ data: mario, packed: new Uint8Array(deflated.length).fill(0xff) },
       zip_errors.entry_damaged],
      [{ data: mario, packed: Buffer.alloc(data.length * 2) }, zip_errors.entry_damaged],
    ];
    for (const [entry, error] of cases) {
      const bytes = make_zip([{ name: 'a.txt', ...entry }]);
      const source = bytes_source(bytes);
      const { entries } = await zip_entries(source);
      assert.deepEqual(await entry_bytes(source, entries[0]), { error },
                       `case ${cases.findIndex((c) => c[0] === entry)}`);
    }
  });

  it('by entry, where its local header is not where the directory says', async () => {
    const bytes = make_zip([{ name: 'a.txt', data: mario }]);
    const source = bytes_source(bytes);
    const { entries: [entry] } = await zip_entries(source);
    for (const offset of [1, bytes.length - 10, bytes.length + 5])
      assert.deepEqual(await entry_bytes(source, { ...entry, offset }),
                       { error: zip_errors.entry_damaged }, `at ${offset}`);
  });

  it('a bomb, stopped as soon as it gives more than it declares', async () => {
    // 64 MiB of zeros deflate to about 64 KiB; the entry says 72 KiB, as
    // much as those bytes could hold were it true. Fed whole, the inflater
    // would give all 64 MiB before it could be stopped (a browser's does).
    const packed = deflateRawSync(Buffer.alloc(64 * 1024 * 1024));
    const bytes = make_zip([{ name: 'bomb.txt', data: 'x', size: 72 * 1024, crc: 0, packed }]);
    const source = bytes_source(bytes);
    const { entries } = await zip_entries(source);
    // What is fed to the inflater, counted, until it is stopped.
    const real = globalThis.DecompressionStream;
    globalThis.DecompressionStream = fed_counted(real);
    try {
      assert.deepEqual(await entry_bytes(source, entries[0]),
                       { error: zip_errors.entry_damaged });
    } finally {
      globalThis.DecompressionStream = real;
    }
    // A piece or two: zeros inflate about 1,000 times.
    assert.ok(fed_bytes <= 16 * 1024, `${fed_bytes} bytes fed to the inflater`);
  });
});
