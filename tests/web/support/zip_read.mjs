// Reads a ZIP archive as the tests need it: its entries, from the central
// directory, each checked against its local header and its CRC-32 (zlib's),
// stored or deflated. Independent of src/web/zip_store.mjs, which writes
// them.
import assert from 'node:assert/strict';
import { crc32, inflateRawSync } from 'node:zlib';

import { zip_store } from '../../../src/web/zip_store.mjs';

// The entries of `bytes`, in the central directory's order: { name, data,
// method, time, day, header }, `header` the raw fields of the local header.
export function read_zip(bytes) {
  const view = Buffer.from(bytes);
  const end = view.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0 && end === view.length - 22, 'no end of central directory, or a comment');
  const count = view.readUInt16LE(end + 10);
  assert.equal(view.readUInt16LE(end + 8), count, 'entries on this disk');
  let at = view.readUInt32LE(end + 16);
  assert.equal(at + view.readUInt32LE(end + 12), end, 'the central directory ends the archive');
  const entries = [];
  for (let i = 0; i < count; ++i) {
    assert.equal(view.readUInt32LE(at), 0x02014b50, `central header ${i}`);
    const method = view.readUInt16LE(at + 10);
    const crc = view.readUInt32LE(at + 16);
    const compressed = view.readUInt32LE(at + 20);
    const size = view.readUInt32LE(at + 24);
    const name_length = view.readUInt16LE(at + 28);
    const skip = name_length + view.readUInt16LE(at + 30) + view.readUInt16LE(at + 32);
    const name = view.toString('utf8', at + 46, at + 46 + name_length);
    const local = view.readUInt32LE(at + 42);
    assert.equal(view.readUInt32LE(local), 0x04034b50, `local header of ${name}`);
    assert.deepEqual(view.subarray(local + 6, local + 30), view.subarray(at + 8, at + 32),
                     `the local header of ${name} differs from the central one`);
    const start = local + 30 + view.readUInt16LE(local + 26) + view.readUInt16LE(local + 28);
    const stored = view.subarray(start, start + compressed);
    const data = method === 0 ? Buffer.from(stored) : inflateRawSync(stored);
    assert.equal(data.length, size, `the size of ${name}`);
    assert.equal(crc32(data), crc, `the CRC-32 of ${name}`);
    entries.push({ name, data, method, time: view.readUInt16LE(at + 12),
                   day: view.readUInt16LE(at + 14) });
    at += 46 + skip;
  }
  return entries;
}

// The text of each entry of the archive `bytes`, by name.
export function zip_texts(bytes) {
  return Object.fromEntries(read_zip(bytes).map(({ name, data }) => [name, data.toString('utf8')]));
}

// The workbook `bytes` again, stored, with `value` cached as the value of
// every formula in place of its own: a file whose formulas an engine must
// compute again to show anything else.
export function with_cached_values(bytes, value) {
  const files = read_zip(bytes).map(({ name, data }) => ({
    name,
    data: new Uint8Array(Buffer.from(data.toString('utf8')
      .replace(/(<\/f>|<f [^>]*\/>)<v>[^<]*<\/v>/g, (_, f) => `${f}<v>${value}</v>`), 'utf8')),
  }));
  return zip_store(files, new Date(1980, 0, 1));
}
