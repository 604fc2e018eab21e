// What a teacher chose for the class summary, read: saved works (see
// saved_work.mjs), chosen as they are or in ZIP archives (zip_read.mjs),
// in folders at any depth, as a learning platform or a shared drive
// gives them. Each saved work found comes with where it was found; each
// file that cannot be read, with the reason, in the teacher's words. What
// macOS adds to an archive (__MACOSX/, ._ files, .DS_Store) and folders are
// passed over, and counted. Pure: files are Blobs (File objects) or, in
// Node, { name, bytes }.

import { read_work, work_errors } from './saved_work.mjs';
import { blob_source, bytes_source, entry_bytes, zip_entries } from './zip_read.mjs';

// A saved work is at most a few hundred KB (the transcript's 512 KiB at
// most, and its predictions); a file past this is not one, and is not read.
export const file_limit = 4 * 1024 * 1024;

export const file_errors = Object.freeze({
  too_big: `è troppo grande per essere un lavoro salvato (più di ${file_limit / 1048576} MB)`,
  image: 'è un’immagine, non un lavoro salvato',
  pdf: 'è un PDF, non un lavoro salvato',
  document: 'è un documento (di Word, LibreOffice o simili), non un lavoro salvato',
  zip_in_zip: 'è uno ZIP dentro lo ZIP: estrailo e scegli i file che contiene',
  not_utf8: 'non è testo in UTF-8: forse è stato salvato di nuovo con un’altra codifica',
  no_works: 'lo ZIP non contiene lavori salvati',
});

// What the first bytes of a file say it is, if not text: [bytes (a string
// of char codes, '.' any), reason].
const kinds = [
  ['\x89PNG', file_errors.image], ['\xff\xd8\xff', file_errors.image],
  ['GIF8', file_errors.image], ['RIFF....WEBP', file_errors.image],
  ['....ftyp', file_errors.image], // HEIC, as a phone takes photos
  ['%PDF', file_errors.pdf],
  ['\xd0\xcf\x11\xe0', file_errors.document], ['{\\rtf', file_errors.document],
  ['PK\x03\x04', file_errors.zip_in_zip],
];
const starts_with = (bytes, pattern) => [...pattern].every((c, i) => c === '.' ||
                                                                bytes[i] === c.charCodeAt(0));

const utf8 = new TextDecoder('utf-8', { fatal: true });

// The saved work in `bytes`: { work } or { error }.
function read_bytes(bytes) {
  if (bytes.length === 0)
    return { error: work_errors.empty };
  const kind = kinds.find(([pattern]) => starts_with(bytes, pattern));
  if (kind !== undefined)
    return { error: kind[1] };
  // Notepad's "Unicode": UTF-16 with its byte order mark.
  const utf16 = bytes[0] === 0xff && bytes[1] === 0xfe ? 'utf-16le'
    : bytes[0] === 0xfe && bytes[1] === 0xff ? 'utf-16be' : null;
  let text;
  try {
    text = (utf16 === null ? utf8 : new TextDecoder(utf16, { fatal: true })).decode(bytes);
  } catch {
    return { error: bytes.subarray(0, 1024).includes(0) ? work_errors.not_work
      : file_errors.not_utf8 };
  }
  if (text.includes('\0'))
    return { error: work_errors.not_work };
  const { work, error } = read_work(text);
  if (error !== undefined)
    return { error };
  const { transcript, ...kept } = work; // the transcript is not kept: only the record
  return { work: kept };
}

// Whether the archive entry `name` is one of those macOS and Windows add,
// which no one chose.
const system_file = (name) => /(^|\/)(__MACOSX\/|\._|\.DS_Store$|Thumbs\.db$|desktop\.ini$)/i
  .test(name);

// An archive's entries that are a document of Word, Excel or LibreOffice,
// which are archives too.
const document_parts = /^(\[Content_Types\]\.xml|mimetype|META-INF\/manifest\.xml)$/;

// Reads the archive `source`, chosen as `file`, into `found`.
async function read_archive(source, file, found) {
  const { entries, error } = await zip_entries(source);
  if (error !== undefined) {
    found.unread.push({ name: file, reason: error });
    return;
  }
  if (entries.some(({ name }) => document_parts.test(name))) {
    found.unread.push({ name: file, reason: file_errors.document });
    return;
  }
  const before = { works: found.works.length, unread: found.unread.length };
  for (const entry of entries) {
    if (entry.folder || system_file(entry.name)) {
      found.skipped += entry.folder ? 0 : 1;
      continue;
    }
    const name = `${file} › ${entry.name}`;
    if (entry.size > file_limit) {
      found.unread.push({ name, reason: file_errors.too_big });
      continue;
    }
    const read = await entry_bytes(source, entry);
    const { work, error: reason } = read.error === undefined ? read_bytes(read.bytes) : read;
    const folder = entry.name.slice(0, entry.name.lastIndexOf('/') + 1);
    if (reason === undefined)
      found.works.push({ source: { file, entry: entry.name, folder }, work });
    else
      found.unread.push({ name, reason });
  }
  if (found.works.length === before.works && found.unread.length === before.unread)
    found.unread.push({ name: file, reason: file_errors.no_works });
}

// Reads `files`, in order: { works, unread, skipped }: each saved work
// found, { source: { file, entry, folder }, work } (`entry` its path in the
// archive `file`, or null; `folder` that of its folder in it, with a "/"
// at the end, or ''; `work` read_work()'s, without the transcript); each
// file or entry that cannot be read, { name, reason }; and the count of
// files passed over. A file is taken for an archive by its first bytes,
// whatever its name; another past file_limit is not read.
export async function read_chosen(files) {
  const found = { works: [], unread: [], skipped: 0 };
  for (const file of files) {
    const source = file.bytes instanceof Uint8Array ? bytes_source(file.bytes) : blob_source(file);
    const head = await source.read(0, 4);
    if (starts_with(head, 'PK\x03\x04') || starts_with(head, 'PK\x05\x06')) {
      await read_archive(source, file.name, found);
      continue;
    }
    const { work, error } = source.size > file_limit ? { error: file_errors.too_big }
      : read_bytes(await source.read(0, source.size));
    if (error === undefined)
      found.works.push({ source: { file: file.name, entry: null, folder: '' }, work });
    else
      found.unread.push({ name: file.name, reason: error });
  }
  return found;
}
