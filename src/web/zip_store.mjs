// A ZIP archive, the container of an Office Open XML document: each file
// deflated (method 8) where that makes it smaller, else stored as it is
// (method 0), with its CRC-32. Deflating is the browser's own
// (CompressionStream('deflate-raw'), which Node has too, over zlib), and
// asynchronous; storing alone is not. Pure: the same files and time give
// the same bytes, from one deflater.

// The CRC-32 of ZIP (polynomial 0xEDB88320, reflected), a byte at a time
// from a table of 256 entries made once.
let crc_table = null;
function crc_entries() {
  if (crc_table !== null)
    return crc_table;
  crc_table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let bit = 0; bit < 8; ++bit)
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc_table[n] = c;
  }
  return crc_table;
}

export function crc32(bytes) {
  const table = crc_entries();
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i)
    crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// `date`'s fields as MS-DOS writes them: time and date words, in the
// date's local time (a ZIP's times have no time zone), 1980 at the
// earliest, seconds to the even second below.
export function dos_time(date) {
  if (date.getFullYear() < 1980)
    return { time: 0, day: (1 << 5) | 1 };
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    day: ((date.getFullYear() - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

const signature = Object.freeze({ local: 0x04034b50, central: 0x02014b50, end: 0x06054b50 });
const method = Object.freeze({ stored: 0, deflated: 8 });
// The version of ZIP an entry needs: 1.0 stored, 2.0 deflated (no folders
// of their own). The archive is said to be made by 2.0, on MS-DOS, whose
// attributes (none) its entries have.
const version_needed = Object.freeze({ [method.stored]: 10, [method.deflated]: 20 });
const version_made_by = 20;
const local_header_size = 30;
const central_header_size = 46;
const end_size = 22;

// Writes the fields of a header, each [bytes, value], into `view` from `at`.
function put(view, at, fields) {
  for (const [size, value] of fields) {
    if (size === 2)
      view.setUint16(at, value, true);
    else
      view.setUint32(at, value, true);
    at += size;
  }
  return at;
}

// The archive of `entries`, [{ name, data, method, packed }] in that order
// (`name` ASCII, `data` the file, `packed` its bytes as the method leaves
// them), every one dated `date`.
function archive(entries, date) {
  const { time, day } = dos_time(date);
  const encoder = new TextEncoder();
  const files = entries.map((e) => ({ ...e, name: encoder.encode(e.name), crc: crc32(e.data) }));
  const local_size = files.reduce((sum, e) => sum + local_header_size + e.name.length +
                                  e.packed.length, 0);
  const central_size = files.reduce((sum, e) => sum + central_header_size + e.name.length, 0);
  const bytes = new Uint8Array(local_size + central_size + end_size);
  const view = new DataView(bytes.buffer);
  const common = (e) => [[2, 0], [2, e.method], [2, time], [2, day], [4, e.crc],
                         [4, e.packed.length], [4, e.data.length], [2, e.name.length],
                         [2, 0]]; // flags; the extra field's length
  let at = 0;
  for (const e of files) {
    e.offset = at;
    at = put(view, at, [[4, signature.local], [2, version_needed[e.method]], ...common(e)]);
    bytes.set(e.name, at);
    bytes.set(e.packed, at + e.name.length);
    at += e.name.length + e.packed.length;
  }
  for (const e of files) {
    at = put(view, at, [[4, signature.central], [2, version_made_by],
                        [2, version_needed[e.method]], ...common(e), [2, 0], [2, 0], [2, 0],
                        [4, 0], [4, e.offset]]);
    bytes.set(e.name, at);
    at += e.name.length;
  }
  put(view, at, [[4, signature.end], [2, 0], [2, 0], [2, files.length], [2, files.length],
                 [4, central_size], [4, local_size], [2, 0]]);
  return bytes;
}

// The archive of `files`, [{ name, data }] in that order (`name` ASCII,
// `data` a Uint8Array), every one stored and dated `date`.
export function zip_store(files, date) {
  return archive(files.map((file) => ({ ...file, method: method.stored, packed: file.data })),
                 date);
}

// `bytes` as raw DEFLATE (RFC 1951), by the platform's CompressionStream.
async function deflated(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The archive of `files`, as zip_store's, each file deflated where that
// makes it smaller. Where the platform has no CompressionStream, stored.
export async function zip_deflate(files, date) {
  if (typeof CompressionStream !== 'function')
    return zip_store(files, date);
  const entries = await Promise.all(files.map(async (file) => {
    const packed = await deflated(file.data);
    return packed.length < file.data.length ? { ...file, method: method.deflated, packed }
      : { ...file, method: method.stored, packed: file.data };
  }));
  return archive(entries, date);
}
