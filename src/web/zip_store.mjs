// A ZIP archive of files stored as they are, without compression (method 0,
// "stored"), each with its CRC-32: the container of an Office Open XML
// document. Pure: the same files and time give the same bytes.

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
const version_needed = 10; // 1.0: stored files, no folders of their own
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

// The archive of `files`, [{ name, data }] in that order (`name` ASCII,
// `data` a Uint8Array), every one dated `date`.
export function zip_store(files, date) {
  const { time, day } = dos_time(date);
  const encoder = new TextEncoder();
  const entries = files.map(({ name, data }) => ({ name: encoder.encode(name), data,
                                                   crc: crc32(data) }));
  const local_size = entries.reduce((sum, e) => sum + local_header_size + e.name.length +
                                    e.data.length, 0);
  const central_size = entries.reduce((sum, e) => sum + central_header_size + e.name.length, 0);
  const bytes = new Uint8Array(local_size + central_size + end_size);
  const view = new DataView(bytes.buffer);
  const common = (e) => [[2, 0], [2, 0], [2, time], [2, day], [4, e.crc], [4, e.data.length],
                         [4, e.data.length], [2, e.name.length], [2, 0]]; // flags, method: stored
  let at = 0;
  for (const e of entries) {
    e.offset = at;
    at = put(view, at, [[4, signature.local], [2, version_needed], ...common(e)]);
    bytes.set(e.name, at);
    bytes.set(e.data, at + e.name.length);
    at += e.name.length + e.data.length;
  }
  for (const e of entries) {
    at = put(view, at, [[4, signature.central], [2, version_needed], [2, version_needed],
                        ...common(e), [2, 0], [2, 0], [2, 0], [4, 0], [4, e.offset]]);
    bytes.set(e.name, at);
    at += e.name.length;
  }
  put(view, at, [[4, signature.end], [2, 0], [2, 0], [2, entries.length], [2, entries.length],
                 [4, central_size], [4, local_size], [2, 0]]);
  return bytes;
}
