// Writes ZIP archives as the tests of the page's reader need them, apart
// from the page's own writer (zip_store.mjs): each field can be set, so
// that an archive can be made as a platform makes it (a data descriptor
// after each entry, as macOS's Archive Utility and streaming writers do;
// UTF-8 names with or without their flag; names in code page 437; ZIP64
// records) or as no honest one does (sizes that lie, a wrong CRC-32).
import { crc32, deflateRawSync } from 'node:zlib';

const encoder = new TextEncoder();

// The archive of `entries`, each { name, data, method = 8, utf8_flag,
// descriptor, flags, size, crc, packed, disk }:
// - `name`, a string (UTF-8) or bytes; `data`, a string or bytes;
// - `method`: 0 stored, 8 deflated (by zlib), or any other number, with
//   the data stored as it is;
// - `utf8_flag`: flag bit 11, by default when the name is a string not in ASCII;
// - `descriptor`: flag bit 3, the local header's CRC and sizes 0 and a data
//   descriptor after the data;
// - `flags`: more flag bits; `size`, `crc`, `packed`: the declared size, CRC
//   and the bytes as they are put, in place of the true ones; `packed_size`:
//   the size of those its central header declares;
// - `extra`: bytes of extra fields put first in its central header;
//   `comment`: its comment there.
// `zip64`: the sizes and offset of the central directory in ZIP64's extra
// field (all of them, or those named: ['offset']), and ZIP64's end records.
// `disk`: the number of the disk in the end record (and ZIP64's).
// `comment`: the archive's comment, after the end record (a string or
// bytes).
export function make_zip(entries, { zip64 = false, disk = 0, comment = '' } = {}) {
  const wide = zip64 === true ? ['size', 'packed', 'offset'] : zip64 || [];
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = typeof entry.name === 'string' ? encoder.encode(entry.name) : entry.name;
    const data = typeof entry.data === 'string' ? encoder.encode(entry.data) : entry.data;
    const method = entry.method ?? 8;
    const packed = entry.packed ?? (method === 8 ? deflateRawSync(data) : data);
    const crc = entry.crc ?? crc32(data);
    const size = entry.size ?? data.length;
    const utf8 = entry.utf8_flag ??
      (typeof entry.name === 'string' && /[^\x00-\x7f]/.test(entry.name));
    const flags = (entry.flags ?? 0) | (utf8 ? 1 << 11 : 0) | (entry.descriptor ? 8 : 0);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(zip64 ? 45 : 20, 4);
    local.writeUInt16LE(flags, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt16LE(0x4a00, 10); // 9:16
    local.writeUInt16LE(0x5d92, 12); // 2026-12-18
    if (!entry.descriptor) {
      local.writeUInt32LE(crc, 14);
      local.writeUInt32LE(packed.length, 18);
      local.writeUInt32LE(size, 22);
    }
    local.writeUInt16LE(name.length, 26);
    const descriptor = Buffer.alloc(entry.descriptor ? 16 : 0);
    if (entry.descriptor) {
      descriptor.writeUInt32LE(0x08074b50, 0);
      descriptor.writeUInt32LE(crc, 4);
      descriptor.writeUInt32LE(packed.length, 8);
      descriptor.writeUInt32LE(size, 12);
    }
    parts.push(local, name, packed, descriptor);
    const values = { size, packed: packed.length, offset };
    const extra64 = Buffer.alloc(wide.length === 0 ? 0 : 4 + 8 * wide.length);
    if (wide.length > 0) {
      extra64.writeUInt16LE(1, 0);
      extra64.writeUInt16LE(8 * wide.length, 2);
      wide.forEach((key, i) => extra64.writeBigUInt64LE(BigInt(values[key]), 4 + 8 * i));
    }
    const extra = Buffer.concat([entry.extra ?? Buffer.alloc(0), extra64]);
    const file_comment = encoder.encode(entry.comment ?? '');
    const header = Buffer.alloc(46);
    header.writeUInt32LE(0x02014b50, 0);
    header.writeUInt16LE(0x031e, 4); // made by Unix, 3.0
    local.copy(header, 6, 4, 26);
    header.writeUInt32LE(crc, 16);
    const field = (key) => (wide.includes(key) ? 0xffffffff : values[key]);
    header.writeUInt32LE(entry.packed_size ?? field('packed'), 20);
    header.writeUInt32LE(field('size'), 24);
    header.writeUInt16LE(name.length, 28);
    header.writeUInt16LE(extra.length, 30);
    header.writeUInt16LE(file_comment.length, 32);
    header.writeUInt32LE(field('offset'), 42);
    central.push(header, name, extra, file_comment);
    offset += local.length + name.length + packed.length + descriptor.length;
  }
  const directory = Buffer.concat(central);
  const tail = [];
  if (wide.length > 0) {
    const end64 = Buffer.alloc(56);
    end64.writeUInt32LE(0x06064b50, 0);
    end64.writeBigUInt64LE(44n, 4);
    end64.writeUInt16LE(45, 12);
    end64.writeUInt16LE(45, 14);
    end64.writeUInt32LE(disk, 16);
    end64.writeUInt32LE(disk, 20);
    end64.writeBigUInt64LE(BigInt(entries.length), 24);
    end64.writeBigUInt64LE(BigInt(entries.length), 32);
    end64.writeBigUInt64LE(BigInt(directory.length), 40);
    end64.writeBigUInt64LE(BigInt(offset), 48);
    const locator = Buffer.alloc(20);
    locator.writeUInt32LE(0x07064b50, 0);
    locator.writeBigUInt64LE(BigInt(offset + directory.length), 8);
    locator.writeUInt32LE(1, 16);
    tail.push(end64, locator);
  }
  const text = typeof comment === 'string' ? encoder.encode(comment) : comment;
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(disk, 4);
  end.writeUInt16LE(disk, 6);
  const zip64_end = wide.length > 0;
  end.writeUInt16LE(zip64_end ? 0xffff : entries.length, 8);
  end.writeUInt16LE(zip64_end ? 0xffff : entries.length, 10);
  end.writeUInt32LE(zip64_end ? 0xffffffff : directory.length, 12);
  end.writeUInt32LE(zip64_end ? 0xffffffff : offset, 16);
  end.writeUInt16LE(text.length, 20);
  return new Uint8Array(Buffer.concat([...parts, directory, ...tail, end, text]));
}
