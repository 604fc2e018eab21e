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
import { crc32, deflateRawSync } from 'node:zlib';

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
      // The first letter of code page 437, and a line of it, which no name
      // holds.
      { name: new Uint8Array([0x80, 0xc9, 0x2e, 0x74, 0x78, 0x74]), data: '' },
    ];
    const expected = [['Anna/', 'folder'], ['Anna/stored.txt', 'conservato'],
                      ['Anna/deflated.txt', mario], ['descriptor.txt', mario],
                      ['stored-descriptor.txt', 'x'], ['Zoë/è.txt', 'utf-8 con il flag'],
                      ['Zoë/mac.txt', 'utf-8 senza flag'], ['Niccolò/é.txt', 'cp437'],
                      ['vuoto.txt', ''], ['Ç\ufffd.txt', '']];
    assert.deepEqual(await contents(make_zip(entries)), expected);
    assert.deepEqual(await contents(make_zip(entries, { zip64: true })), expected, 'ZIP64');
    assert.deepEqual(await contents(make_zip(entries, { comment: 'un commento, PK\x05\x06' })),
                     expected, 'with a comment');
    assert.deepEqual(await contents(make_zip([])), []);
    assert.deepEqual(await contents(make_zip([{ name: '', data: '' }])), [['', '']]);
    // Other extra fields before ZIP64's, some fields alone in it, comments.
    const time_field = Buffer.from([0x55, 0x54, 5, 0, 1, 0, 0, 0, 0]);
    for (const zip64 of [['offset'], ['size', 'offset'], true]) {
      assert.deepEqual(await contents(make_zip(entries.map((entry) => (
        { ...entry, extra: time_field, comment: 'un commento' })), { zip64 })), expected,
      `ZIP64 for ${zip64}`);
    }
  });

  it('found at their end, past a comment of any length, whatever it holds', async () => {
    const entries = [{ name: 'a.txt', data: mario }];
    // 22 bytes that look like an end record whose comment runs 22 bytes on.
    const end_record = Buffer.alloc(22);
    end_record.writeUInt32LE(0x06054b50, 0);
    end_record.writeUInt16LE(22, 20);
    for (const [what, comment, zip64] of [
      ['the longest comment', Buffer.alloc(65535, 0x78), false],
      ['a comment of zeros', Buffer.alloc(30), false],
      ['a comment that ends as an end record would', Buffer.concat([Buffer.from('x'), end_record]),
       false],
      ['ZIP64, its locator the first byte looked at', Buffer.alloc(65515, 0x78), true],
    ])
      assert.deepEqual(await contents(make_zip(entries, { comment, zip64 })), [['a.txt', mario]],
                       what);
  });

  it('of 5,000 entries, and a central directory of 8 MiB', async () => {
    const named = (n, length) => Array.from({ length: n }, (_, i) => (
      { name: `${i}`.padStart(length, 'x'), data: '', method: 0 }));
    assert.equal((await zip_entries(bytes_source(make_zip(named(5000, 8))))).entries.length, 5000);
    // A central header of 46 bytes and a name of 2,002: 2,048 bytes each.
    assert.equal((await zip_entries(bytes_source(make_zip(named(4096, 2002))))).entries.length,
                 4096);
    assert.deepEqual(await zip_entries(bytes_source(make_zip(named(4097, 2002)))),
                     { error: zip_errors.damaged });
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

  it('whole, where its records are not what its end says', async () => {
    const bytes = make_zip([{ name: 'a.txt', data: mario }]);
    const end = bytes.length - 22;
    const directory = Buffer.from(bytes).readUInt32LE(end + 16);
    // `bytes` with `value` written at `at`, in `size` bytes.
    const patched = (at, value, size = 4, from = bytes) => {
      const copy = Buffer.from(from);
      copy.writeUIntLE(value, at, size);
      return new Uint8Array(copy);
    };
    const zip64 = make_zip([{ name: 'a.txt', data: mario }], { zip64: true });
    const locator = zip64.length - 22 - 20;
    const wide_size = Buffer.from([1, 0, 8, 0, 5, 0, 0, 0, 1, 0, 0, 0]);
    const cases = [
      ['more entries than headers', patched(end + 10, 2, 2), zip_errors.damaged],
      ['a central header without its signature', patched(directory, 0x12345678),
       zip_errors.damaged],
      ['a name past the directory', patched(directory + 28, 0xffff, 2), zip_errors.damaged],
      ['a directory past the archive', patched(end + 12, bytes.length, 4), zip_errors.damaged],
      ['ZIP64 records past the archive', patched(locator + 8, zip64.length + 100, 4, zip64),
       zip_errors.damaged],
      ['ZIP64 records that are not', patched(locator + 8, 0, 4, zip64), zip_errors.damaged],
      ['sizes of ZIP64 without its field', make_zip([{ name: 'a.txt', data: 'x',
                                                       size: 0xffffffff }]), zip_errors.damaged],
      ['a ZIP64 field too short for its sizes',
       make_zip([{ name: 'a.txt', data: 'x', size: 0xffffffff, packed: Buffer.alloc(0),
                   extra: Buffer.from([1, 0, 4, 0, 1, 0, 0, 0]) }]), zip_errors.damaged],
      ['a ZIP64 field too short for two sizes',
       make_zip([{ name: 'a.txt', data: 'x', size: 0xffffffff, packed_size: 0xffffffff,
                   extra: Buffer.from([1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0]) }]),
       zip_errors.damaged],
      ['a size past 4 GiB', make_zip([{ name: 'a.txt', data: 'x', size: 0xffffffff,
                                        extra: wide_size }]), zip_errors.too_big],
    ];
    for (const [what, archive, error] of cases)
      assert.deepEqual(await zip_entries(bytes_source(archive)), { error }, what);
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

  it('by entry, its packed bytes unread when more than it could take', async () => {
    for (const [packed, read] of [[2 * 1000 + 64, true], [2 * 1000 + 65, false]]) {
      const source = counted(make_zip([{ name: 'a.txt', data: 'x', size: 1000,
                                         packed: Buffer.alloc(packed, 0xff) }]));
      const { entries } = await zip_entries(source);
      source.read_bytes = 0;
      assert.deepEqual(await entry_bytes(source, entries[0]), { error: zip_errors.entry_damaged });
      assert.equal(source.read_bytes > 0, read, `${packed} bytes packed`);
    }
  });

  it('by entry, shorter than it says, whatever its CRC-32', async () => {
    // Its three bytes, and the CRC-32 of the four the page would hold were
    // it to take the three for the four.
    const bytes = make_zip([{ name: 'a.txt', data: 'abc', size: 4,
                              crc: crc32(Buffer.from('abc\0')) }]);
    const source = bytes_source(bytes);
    const { entries } = await zip_entries(source);
    assert.deepEqual(await entry_bytes(source, entries[0]), { error: zip_errors.entry_damaged });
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
