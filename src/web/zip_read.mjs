// Reading a ZIP archive a teacher chose: a learning platform's download of
// a class's submissions, or a shared folder's. Its entries come from the
// central directory (ZIP64's too); an entry is read on its own, stored
// (method 0) or deflated (method 8), inflated by the platform's
// DecompressionStream('deflate-raw'), and checked against its CRC-32.
// Entries written with a data descriptor (flag bit 3, as macOS's Archive
// Utility writes them) are read by the central directory's sizes.
//
// Bounded: an archive of more than `zip_limits.entries` entries, or whose
// entries would expand past `zip_limits.total` bytes in all, is refused as
// its central directory is read, before anything is expanded; an entry is
// inflated a small piece at a time, and stopped as soon as it gives more
// than its declared size, which may lie (a "zip bomb"). So what is kept in
// memory is at most what is read and kept, however the archive lies.
// Pure: the archive is a source of bytes, a Blob's or an array's.

import { crc32 } from './zip_store.mjs';

export const zip_limits = Object.freeze({
  entries: 5000,
  total: 50 * 1024 * 1024,
  // The central directory, read whole: 5,000 entries with long names.
  directory: 8 * 1024 * 1024,
});

// Why an archive, or an entry of it, cannot be read.
export const zip_errors = Object.freeze({
  damaged: 'lo ZIP è danneggiato',
  too_many: `lo ZIP contiene più di ${zip_limits.entries} file`,
  too_big: `lo ZIP è troppo grande: estratto supererebbe i ${zip_limits.total / 1048576} MB`,
  unreadable: 'è cifrato o compresso in un modo che la pagina non sa leggere',
  entry_damaged: 'è danneggiato nello ZIP',
});

// A source of bytes: { size, read(start, end) }, read() resolving with the
// bytes from `start` to `end`. Of a Blob (a File), read a slice at a time;
// of a Uint8Array, as it is.
export function blob_source(blob) {
  return { size: blob.size,
           read: async (start, end) => new Uint8Array(await blob.slice(start, end).arrayBuffer()) };
}

export function bytes_source(bytes) {
  return { size: bytes.length, read: async (start, end) => bytes.subarray(start, end) };
}

// The records' signatures and sizes.
const central = 0x02014b50;
const end = 0x06054b50;
const end_size = 22;
const central_size = 46;
const local_size = 30;

// A little-endian reader over `bytes`.
function fields(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return {
    u16: (at) => view.getUint16(at, true),
    u32: (at) => view.getUint32(at, true),
    // A 64-bit field, as a Number: its low 32 bits, or Infinity, past every
    // limit here, when its high ones are not all zero (which is all that
    // counts of them, whatever their order).
    u64: (at) => (view.getUint32(at + 4) === 0 ? view.getUint32(at, true) : Infinity),
  };
}

// The characters 128 to 168 of code page 437, the DOS code page of names in
// a ZIP that does not say they are UTF-8: its letters. Those after it are
// lines and boxes, which no one's name holds.
const cp437 = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿';
const strict_utf8 = new TextDecoder('utf-8', { fatal: true });
const loose_utf8 = new TextDecoder();

// An entry's name: UTF-8 when the entry says so (flag bit 11), and also when
// it does not but its bytes are UTF-8 (macOS's Archive Utility writes UTF-8
// without the flag; a name in code page 437 with a letter beyond ASCII is
// almost never valid UTF-8); else code page 437. In composed form, with
// "/" between folders.
function entry_name(bytes, flags) {
  let name;
  try {
    name = (flags & 1 << 11 ? loose_utf8 : strict_utf8).decode(bytes);
  } catch {
    name = Array.from(bytes, (b) => (b < 128 ? String.fromCharCode(b)
      : cp437[b - 128] ?? '\ufffd')).join('');
  }
  return name.normalize('NFC').replace(/\\/g, '/');
}

// Where the central directory is, and its entries' count, from the end
// record (and ZIP64's, where the end record defers to it): { count, at,
// size }, or why the archive cannot be read (one of zip_errors).
async function directory_place(source) {
  const tail_start = Math.max(0, source.size - end_size - 0xffff);
  const tail = await source.read(tail_start, source.size);
  const f = fields(tail);
  let at = tail.length - end_size;
  while (at >= 0 && (f.u32(at) !== end || at + end_size + f.u16(at + 20) > tail.length))
    --at;
  const damaged = zip_errors.damaged;
  if (at < 0)
    return damaged;
  // A ZIP64 archive's end record, found by the locator before the end
  // record, tells the count, size and place; the end record, 0xffff and
  // 0xffffffff. An archive on several disks is not read.
  let place = { disks: f.u32(at + 4), count: f.u16(at + 10), size: f.u32(at + 12),
                at: f.u32(at + 16) };
  if (at >= 20 && f.u32(at - 20) === 0x07064b50) {
    const at64 = f.u64(at - 12);
    const record = await source.read(at64, at64 + 56);
    const g = fields(record);
    if (record.length < 56 || g.u32(0) !== 0x06064b50)
      return damaged;
    place = { disks: g.u32(16) + g.u32(20), count: g.u64(32), size: g.u64(40), at: g.u64(48) };
  }
  if (place.count > zip_limits.entries)
    return zip_errors.too_many;
  return place.disks !== 0 || place.size > zip_limits.directory ? damaged : place;
}

// The sizes and offset of a central header at `at` of `f`, those it marks
// as in its ZIP64 extra field (0xffffffff) taken from there, in their
// order; null if it has no such field that holds them.
function sizes_of(f, at, extra_start, extra_end) {
  const sizes = { size: f.u32(at + 24), packed: f.u32(at + 20), offset: f.u32(at + 42) };
  const wide = ['size', 'packed', 'offset'].filter((key) => sizes[key] === 0xffffffff);
  if (wide.length === 0)
    return sizes;
  for (let x = extra_start; x + 4 + 8 * wide.length <= extra_end; x += 4 + f.u16(x + 2)) {
    if (f.u16(x) === 1) {
      wide.forEach((key, i) => {
        sizes[key] = f.u64(x + 4 + 8 * i);
      });
      return sizes;
    }
  }
  return null;
}

// The entries of the archive `source`, from its central directory: { entries },
// each { name, folder, size, packed, method, flags, crc, offset }, in the
// directory's order; or { error }, why the archive cannot be read (see
// zip_errors). Refuses an archive of too many entries, or whose entries
// declare more than zip_limits.total bytes in all, before reading them.
export async function zip_entries(source) {
  const place = await directory_place(source);
  if (typeof place === 'string')
    return { error: place };
  const directory = await source.read(place.at, place.at + place.size);
  if (directory.length !== place.size)
    return { error: zip_errors.damaged };
  const f = fields(directory);
  const entries = [];
  let total = 0;
  let at = 0;
  for (let i = 0; i < place.count; ++i) {
    if (at + central_size > directory.length || f.u32(at) !== central)
      return { error: zip_errors.damaged };
    const name_end = at + central_size + f.u16(at + 28);
    const extra_end = name_end + f.u16(at + 30);
    const next = extra_end + f.u16(at + 32);
    if (next > directory.length)
      return { error: zip_errors.damaged };
    const sizes = sizes_of(f, at, name_end, extra_end);
    if (sizes === null)
      return { error: zip_errors.damaged };
    const flags = f.u16(at + 8);
    const name = entry_name(directory.subarray(at + central_size, name_end), flags);
    total += sizes.size;
    if (total > zip_limits.total)
      return { error: zip_errors.too_big };
    entries.push({ name, folder: name.endsWith('/'), ...sizes, method: f.u16(at + 10), flags,
                   crc: f.u32(at + 16) });
    at = next;
  }
  return { entries };
}

// Raw DEFLATE data `packed` inflated to exactly `size` bytes, or null if it
// is not that (damaged, or more than `size`: the first bytes past it are
// not taken). It is fed to the inflater a piece at a time, each only once
// what the last gave has been taken, so that an entry that lies about its
// size costs at most a piece's expansion (DEFLATE expands a byte to at most
// 258 times as many) beyond it before it is stopped.
const piece = 4096;
async function inflated(packed, size) {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  (async () => {
    for (let at = 0; at < packed.length; at += piece)
      await writer.write(packed.subarray(at, at + piece));
    await writer.close();
  })().catch(() => {}); // the reader sees the failure
  const bytes = new Uint8Array(size);
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done)
        return length === size ? bytes : null;
      bytes.set(value, length); // throws past `size`
      length += value.length;
    }
  } catch {
    return null;
  } finally {
    reader.cancel().catch(() => {});
  }
}

// The bytes of `entry` (one of zip_entries') of the archive `source`:
// { bytes }, or { error }, why it cannot be read (see zip_errors). Packed
// bytes more than the entry could take are not read: stored, it is its
// size; deflated, less than twice its size (the fixed codes take 9 bits
// for some bytes, and a block stored as it is 5 bytes more).
export async function entry_bytes(source, entry) {
  if (entry.flags & 1 || (entry.method !== 0 && entry.method !== 8))
    return { error: zip_errors.unreadable };
  const damaged = { error: zip_errors.entry_damaged };
  if (entry.method === 0 ? entry.packed !== entry.size : entry.packed > 2 * entry.size + 64)
    return damaged;
  const head = await source.read(entry.offset, entry.offset + local_size);
  if (head.length < local_size)
    return damaged;
  const header = fields(head);
  // Where its data starts: past its local header's name and extra field.
  // What is read from a wrong place fails its CRC-32, or to inflate.
  const start = entry.offset + local_size + header.u16(26) + header.u16(28);
  const packed = await source.read(start, start + entry.packed);
  const bytes = entry.method === 0 ? packed : await inflated(packed, entry.size);
  return bytes !== null && crc32(bytes) === entry.crc ? { bytes } : damaged;
}
