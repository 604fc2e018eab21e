// A student's work as a text file: what "Salva" saves and "Copia" copies.
// It reads as plain text in any editor, and the class summary reads it
// back exactly: who saved it, when, from which page, each cycle predicted
// with what was predicted and what the program printed or c read, and the
// count; then the transcript, as the page shows it. Every number is in
// ASCII digits with an ASCII minus, so that it pastes into a spreadsheet
// as a number. Pure. README.md ("Il file salvato") documents the format.
//
// Format 1, line by line (each line ends with a line feed):
//   raddoppio: il lavoro salvato dalla pagina
//   Formato: 1
//   Nome: NAME                  (nothing after "Nome:" when none was typed)
//   Salvato: 2026-12-18T09:41:07+01:00
//   Pagina: raddoppio VERSION
//   Cicli: N                    (cycles whose two results were printed)
//   Previsioni giuste: R su M
//   (an empty line)
//   Previsioni
//   one line per cycle predicted (see record_lines), or "Nessuna."
//   (an empty line)
//   Trascrizione
//   the transcript, any number of lines
//   Fine del file.
// A later format changes the number after "Formato:"; a reader refuses a
// number it does not know, rather than misread the file.

import { first_instruction, second_instruction, twice } from './int32.mjs';
import { prediction_digits } from './predictions.mjs';

export const work_format = 1;
export const work_heading = 'raddoppio: il lavoro salvato dalla pagina';
export const work_end = 'Fine del file.';
// The longest name kept, in characters; the rest is cut.
export const name_length = 80;

// `name` as typed, made fit for a line of its own: no control characters
// (a line end among them), blanks run together, at most `name_length`
// characters.
export function clean_name(name) {
  return [...name.replace(/[\p{Cc}\p{Zl}\p{Zp}]+/gu, ' ').replace(/\s+/g, ' ').trim()]
    .slice(0, name_length).join('').trim();
}

// The name of the file saved on `date` by `name` (maybe ''), in the local
// calendar, with characters every file system takes: letters of the Latin
// alphabet without accents, digits and hyphens. raddoppio-2026-12-18.txt,
// raddoppio-2026-12-18-Mario-Rossi.txt, or with another `extension`.
export function work_file_name(date, name = '', extension = 'txt') {
  const two = (n) => String(n).padStart(2, '0');
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  const who = clean_name(name).normalize('NFKD').replace(/\p{M}/gu, '')
    .replace(/[^A-Za-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40).replace(/-+$/, '');
  return `raddoppio-${day}${who === '' ? '' : `-${who}`}.${extension}`;
}

// `date` in ISO 8601 to the second, in its local time with the offset from
// UTC: 2026-12-18T09:41:07+01:00.
export function local_time_text(date) {
  const two = (n) => String(n).padStart(2, '0');
  const offset = -date.getTimezoneOffset();
  const sign = offset < 0 ? '-' : '+';
  return `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-` +
         `${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}:` +
         `${two(date.getSeconds())}${sign}${two(Math.floor(Math.abs(offset) / 60))}:` +
         `${two(Math.abs(offset) % 60)}`;
}

// The count of `records`' predictions: { right, made }.
export function score_of(records) {
  let right = 0;
  let made = 0;
  for (const { results, reads } of records) {
    for (const { predicted, value } of [...results, ...reads]) {
      ++made;
      right += predicted === BigInt(value) ? 1 : 0;
    }
  }
  return { right, made };
}

// Whether a prediction was right, in the record's word.
const verdict = (predicted, value) => (predicted === BigInt(value) ? 'giusta' : 'sbagliata');

// What a prediction was of, `kind` 'result' or 'read': "Istruzione 1",
// "lettura di c nell’Istruzione 2, seconda chiamata".
export const prediction_subject = ({ kind, instruction, call }) => (kind === 'result'
  ? `Istruzione ${instruction + 1}` : `lettura di c nell’Istruzione ${instruction + 1}${
    instruction === 1 ? `, ${call === 0 ? 'prima' : 'seconda'} chiamata` : ''}`);

// The record of the predictions, a line for each cycle predicted, as the
// page shows it and the file holds it. `records`: each { run, cycle, b,
// k, results: [{ instruction, predicted, value }], reads: [{ instruction,
// call, predicted, value }] }, in order, `predicted` a BigInt, `value` the
// int the program printed or c read; with more than one run, each cycle
// says its run:
//   Ciclo 1 (B = 1, K = 4): Istruzione 1: prevista 8, stampata 8, giusta;
//   Istruzione 2: prevista 10, stampata 14, sbagliata.
//   Esecuzione 2, ciclo 3 (B = -5, K = 2): lettura di c nell’Istruzione 2,
//   seconda chiamata: prevista -10, letta -20, sbagliata.
export function record_lines(records) {
  const runs = new Set(records.map((record) => record.run)).size;
  // A prediction of `kind`, what the program did with the value named `how`.
  const item = (kind, how) => (p) => `${prediction_subject({ kind, ...p })}: prevista ` +
    `${p.predicted}, ${how} ${p.value}, ${verdict(p.predicted, p.value)}`;
  return records.map((record) => {
    const where = `${runs > 1 ? `Esecuzione ${record.run}, c` : 'C'}iclo ${record.cycle} ` +
                  `(B = ${record.b}, K = ${record.k})`;
    const said = [...record.results.map(item('result', 'stampata')),
                  ...record.reads.map(item('read', 'letta'))];
    return `${where}: ${said.join('; ')}.`;
  });
}

// The file's text (see the format above): `name` as typed, `saved_at` a
// Date, `version` the page's, `cycles` the cycles finished, `records` as
// record_lines() takes them, `transcript` the transcript as text (see
// transcript_text.mjs), whose lines each end with a line feed.
export function work_text({ name, saved_at, version, cycles, records, transcript }) {
  const { right, made } = score_of(records);
  const who = clean_name(name);
  const record = records.length === 0 ? ['Nessuna.'] : record_lines(records);
  const lines = [
    work_heading, `Formato: ${work_format}`, `Nome:${who === '' ? '' : ` ${who}`}`,
    `Salvato: ${local_time_text(saved_at)}`, `Pagina: raddoppio ${version}`, `Cicli: ${cycles}`,
    `Previsioni giuste: ${right} su ${made}`, '', 'Previsioni', ...record, '', 'Trascrizione',
  ];
  const body = transcript === '' || transcript.endsWith('\n') ? transcript : `${transcript}\n`;
  return `${lines.join('\n')}\n${body}${work_end}\n`;
}

// ---- Reading it back

// Why a file cannot be read, in the words the class summary shows beside
// its name.
export const work_errors = Object.freeze({
  empty: 'il file è vuoto',
  not_work: 'non è un lavoro salvato da raddoppio',
  newer: 'salvato da una versione più recente della pagina: aggiornala',
  cut: 'il file è incompleto: manca la fine',
  damaged: 'il file è stato modificato o è danneggiato',
  inconsistent: 'il file è stato modificato: le previsioni non corrispondono ai valori',
});

// The lines of the header after the heading and "Formato", then the two
// before the predictions, in order.
const header = [
  /^Nome:(?: (.*))?$/,
  /^Salvato: ((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d))$/,
  /^Pagina: raddoppio (\S+)$/, /^Cicli: (\d{1,15})$/,
  /^Previsioni giuste: (\d{1,15}) su (\d{1,15})$/, /^$/, /^Previsioni$/,
];
// A whole number as the writer writes it (no leading zero, no "-0"), a
// line of the predictions, and one of its items, a result or a read of c.
const whole = '(-?(?:0|[1-9]\\d*))';
const record_line = new RegExp(`^(?:Esecuzione (\\d{1,15}), c|C)iclo (\\d{1,15}) \\(B = ${
  whole}, K = ${whole}\\): (.+)\\.$`);
const item = new RegExp(`^(?:Istruzione ([12]): prevista ${whole}, stampata ${whole}|lettura di ` +
                        `c nell['’]Istruzione ([12])(?:, (prima|seconda) chiamata)?: prevista ${
                          whole}, letta ${whole}), (giusta|sbagliata)$`);

// Whether `text`, a whole number as the writer writes it, is an int: its
// value the same brought into 32 bits (a number of any length is a
// Number, no longer than it takes to read).
const an_int = (text) => (Number(text) | 0) === Number(text);

// The record of a line of the predictions: { record, runs }, `runs`
// whether the line names its run; or a reason it cannot be read.
function read_record(line) {
  const found = line.match(record_line);
  if (found === null || !an_int(found[3]) || !an_int(found[4]))
    return work_errors.damaged;
  const [b, k] = [Number(found[3]), Number(found[4])];
  const record = { run: Number(found[1] ?? 1), cycle: Number(found[2]), b, k, results: [],
                   reads: [] };
  // What the program prints for B and K, and what c reads.
  const printed = [first_instruction(twice(b), k),
                   second_instruction(twice(b), k, twice(twice(b)))];
  for (const said of found[5].split('; ')) {
    const m = said.match(item);
    const read = m?.[4] !== undefined;
    const [predicted, value] = read ? [m[6], m[7]] : [m?.[2], m?.[3]];
    if (m === null || (read && (m[5] === undefined) !== (m[4] === '1')) ||
        predicted.replace('-', '').length > prediction_digits || !an_int(value))
      return work_errors.damaged;
    const instruction = Number(m[1] ?? m[4]) - 1;
    const call = m[5] === 'seconda' ? 1 : 0;
    const one = { instruction, predicted: BigInt(predicted), value: Number(value) };
    if (one.value !== (read ? [b, twice(b)][call] : printed[instruction]) ||
        (m[8] === 'giusta') !== (one.predicted === BigInt(one.value)))
      return work_errors.inconsistent;
    if (read)
      record.reads.push({ ...one, call });
    else
      record.results.push(one);
  }
  return { record, runs: found[1] !== undefined };
}

// A saved work's text read back (see the format above): { work }, the
// record work_text() was given: `name` as written, `saved_at` as written
// ({ text, year, month, day, hour, minute, second, offset }, the offset from
// UTC in minutes), `version`, `cycles`, `records` (the run 1 where the file
// names none), `score` ({ right, made }) and `transcript`; or { error }, the
// reason it cannot be (work_errors). Takes CRLF and CR line ends, a byte
// order mark, blanks at the end of a line and ' for ’, as an editor may
// leave them. The transcript is never read as data, whatever it holds.
export function read_work(text) {
  const body = text.replace(/^\uFEFF/, '').trimEnd();
  const fail = (reason) => ({ error: work_errors[reason] });
  if (body === '')
    return fail('empty');
  const [heading, format_line] = body.split(/\r\n?|\n/, 2);
  if (heading.trimEnd() !== work_heading)
    return fail('not_work');
  const format = format_line?.match(/^Formato: (\d{1,9})\s*$/)?.[1];
  if (format > work_format)
    return fail('newer');
  if (body.slice(Math.max(body.lastIndexOf('\n'), body.lastIndexOf('\r')) + 1) !== work_end)
    return fail('cut');
  // The header and the predictions, up to the empty line before
  // "Trascrizione", with their line ends made LF; the transcript is not
  // copied to be read.
  const marker = body.match(/(?:\r\n?|\n)Trascrizione(?:\r\n?|\n)/);
  if (marker === null)
    return fail('damaged');
  const head = body.slice(0, marker.index).replace(/\r\n?/g, '\n').replace(/[ \t]+$/gm, '')
    .split('\n');
  const fields = header.map((pattern, i) => head[i + 2]?.match(pattern));
  if (format !== `${work_format}` || fields.some((f) => !f) || head.pop() !== '')
    return fail('damaged');
  const said = head.slice(9);
  const read = said.length === 1 && said[0] === 'Nessuna.' ? [] : said.map(read_record);
  if (read.some((r) => typeof r === 'string'))
    return { error: read.find((r) => typeof r === 'string') };
  if (said.length === 0 || new Set(read.map((r) => r.runs)).size > 1)
    return fail('damaged');
  const records = read.map((r) => r.record);
  const score = score_of(records);
  if (score.right !== Number(fields[4][1]) || score.made !== Number(fields[4][2]))
    return fail('inconsistent');
  const [, when, ...parts] = fields[1];
  const [year, month, day, hour, minute, second, , hours, minutes] = parts.map(Number);
  // The texts kept are copies: a piece of the file's text would keep all of
  // it in memory, a few hundred KB a file.
  const copy = (piece) => [...piece].join('');
  return { work: {
    name: clean_name(fields[0][1] ?? ''),
    saved_at: { text: copy(when), year, month, day, hour, minute, second,
                offset: (parts[6] === '-' ? -1 : 1) * (hours * 60 + minutes) },
    version: copy(fields[2][1]), cycles: Number(fields[3][1]), records, score,
    transcript: body.slice(marker.index + marker[0].length, -work_end.length)
      .replace(/\r\n?/g, '\n'),
  } };
}
