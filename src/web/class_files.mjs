// What a teacher chose for the class summary, read: saved works (see
// saved_work.mjs), chosen as they are or in ZIP archives (zip_read.mjs),
// in folders at any depth, as a learning platform or a shared drive
// gives them. Each saved work found comes with where it was found; each
// file that cannot be read, with the reason, in the teacher's words. What
// macOS adds to an archive (__MACOSX/, ._ files, .DS_Store) and folders are
// passed over, and counted. Pure: files are Blobs (File objects) or, in
// Node, { name, bytes }.

import { read_work, work_errors, work_heading } from './saved_work.mjs';
import { blob_source, bytes_source, entry_bytes, zip_entries } from './zip_read.mjs';

// A saved work is at most a few hundred KB (the transcript's 512 KiB at
// most, and its predictions); a file past this is not one, and is not read.
export const file_limit = 4 * 1024 * 1024;

export const file_errors = Object.freeze({
  too_big: `è troppo grande per essere un lavoro salvato (più di ${file_limit / 1048576} MB)`,
  not_utf8: 'non è testo in UTF-8: forse è stato salvato di nuovo con un’altra codifica',
  no_works: 'lo ZIP non contiene lavori salvati',
});

const utf8 = new TextDecoder('utf-8', { fatal: true });
const heading = new TextEncoder().encode(work_heading);

// The saved work in `bytes`: { work } or { error }. Bytes that are not
// UTF-8 are a saved work in another encoding if they start as one (or
// with UTF-16's byte order mark, as Notepad's "Unicode"); else they are no
// saved work (an image, a document).
function read_bytes(bytes) {
  let text;
  try {
    text = utf8.decode(bytes);
  } catch {
    const starts = (...start) => start.every((b, i) => bytes[i] === b);
    return { error: starts(...heading) || starts(0xff, 0xfe) || starts(0xfe, 0xff)
      ? file_errors.not_utf8 : work_errors.not_work };
  }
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

// An archive's entries that make it a document of Word, Excel or
// LibreOffice, which are archives too.
const document_parts = /^(\[Content_Types\]\.xml|mimetype|META-INF\/manifest\.xml)$/;

// Reads the archive `source`, chosen as `file`, into `found`.
async function read_archive(source, file, found) {
  const { entries, error } = await zip_entries(source);
  if (error !== undefined) {
    found.unread.push({ name: file, reason: error });
    return;
  }
  if (entries.some(({ name }) => document_parts.test(name))) {
    found.unread.push({ name: file, reason: work_errors.not_work });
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
    let source = file.bytes instanceof Uint8Array ? bytes_source(file.bytes) : blob_source(file);
    // A file no bigger than a saved work may be is read at once: a read of
    // a Blob is a round trip to the browser, a few of them for each entry
    // of an archive.
    if (source.size <= file_limit)
      source = bytes_source(await source.read(0, source.size));
    const head = await source.read(0, 4);
    if (['PK\x03\x04', 'PK\x05\x06'].includes(String.fromCharCode(...head))) {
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
