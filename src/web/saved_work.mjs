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

import { first_instruction, fits, second_instruction, twice } from './int32.mjs';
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
  return records.map((record) => {
    const where = `${runs > 1 ? `Esecuzione ${record.run}, c` : 'C'}iclo ${record.cycle} ` +
                  `(B = ${record.b}, K = ${record.k})`;
    const said = [
      ...record.results.map(({ instruction, predicted, value }) =>
        `Istruzione ${instruction + 1}: prevista ${predicted}, stampata ${value}, ` +
        verdict(predicted, value)),
      ...record.reads.map(({ instruction, call, predicted, value }) =>
        `lettura di c nell’Istruzione ${instruction + 1}` +
        `${instruction === 1 ? `, ${call === 0 ? 'prima' : 'seconda'} chiamata` : ''}: ` +
        `prevista ${predicted}, letta ${value}, ${verdict(predicted, value)}`),
    ];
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
  cut: 'il file è incompleto: manca la sua ultima riga, «Fine del file.»',
  damaged: (line) => `il file è stato modificato o è danneggiato: la riga ${line} non è come ` +
                     'la scrive la pagina',
  inconsistent: (what) => `il file è stato modificato o è danneggiato: ${what}`,
});

// The lines of the header, after the heading and "Formato", in order.
const header = [
  ['name', /^Nome:(?: (.*))?$/],
  ['saved_at', /^Salvato: ((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d))$/],
  ['version', /^Pagina: raddoppio (\S+)$/],
  ['cycles', /^Cicli: (0|[1-9]\d{0,14})$/],
  ['score', /^Previsioni giuste: (0|[1-9]\d{0,14}) su (0|[1-9]\d{0,14})$/],
];

// A whole number as the writer writes it: no leading zero, no "-0".
const whole = '(-?(?:0|[1-9]\\d*))';
const record_line = new RegExp('^(?:Esecuzione ([1-9]\\d{0,14}), c|C)iclo ([1-9]\\d{0,14}) ' +
                               `\\(B = ${whole}, K = ${whole}\\): (.+)\\.$`);
const result_said = new RegExp(`^Istruzione ([12]): prevista ${whole}, stampata ${whole}, ` +
                               '(giusta|sbagliata)$');
const read_said = new RegExp("^lettura di c nell['’]Istruzione ([12])(?:, (prima|seconda) " +
                             `chiamata)?: prevista ${whole}, letta ${whole}, (giusta|sbagliata)$`);

// Whether `text`, a whole number, is an int; a prediction, `digits` digits at most.
const an_int = (text) => text.length <= 11 && fits(BigInt(text));
const a_prediction = (text) => text.replace('-', '').length <= prediction_digits;

// The values the program prints for B = `b` and K = `k`, and those c reads.
function program_values(b, k) {
  return { results: [first_instruction(twice(b), k), second_instruction(twice(b), k,
                                                                        twice(twice(b)))],
           reads: [b, twice(b)] };
}

// One item of a record line, `said`, of the cycle of `b` and `k`, added to
// `record`: true; or null, if it is not as the page writes it; or, if it
// does not agree with the program or its verdict with its values, why.
function read_item(said, b, k, record) {
  const result = said.match(result_said);
  const read = result === null ? said.match(read_said) : null;
  if (result === null && read === null)
    return null;
  const [instruction, call, predicted, value, verdict] = result !== null
    ? [Number(result[1]) - 1, 0, result[2], result[3], result[4]]
    : [Number(read[1]) - 1, read[2] === 'seconda' ? 1 : 0, read[3], read[4], read[5]];
  if (read !== null && (read[2] === undefined) !== (instruction === 0))
    return null;
  if (!a_prediction(predicted) || !an_int(value))
    return null;
  const item = { instruction, predicted: BigInt(predicted), value: Number(value) };
  const expected = program_values(b, k);
  if (item.value !== (result !== null ? expected.results[instruction] : expected.reads[call]))
    return `un valore ${result !== null ? 'stampato' : 'letto'} non è quello del programma`;
  if ((verdict === 'giusta') !== (item.predicted === BigInt(item.value)))
    return 'un giudizio non corrisponde ai valori';
  if (result !== null)
    record.results.push(item);
  else
    record.reads.push({ ...item, call });
  return true;
}

// The record of a line of the predictions, the `number`th of the file:
// { record, runs }, `runs` whether the line names its run, or { error }.
function read_record(line, number) {
  const found = line.match(record_line);
  if (found === null || !an_int(found[3]) || !an_int(found[4]))
    return { error: work_errors.damaged(number) };
  const [b, k] = [Number(found[3]), Number(found[4])];
  const record = { run: Number(found[1] ?? 1), cycle: Number(found[2]), b, k, results: [],
                   reads: [] };
  for (const said of found[5].split('; ')) {
    const done = read_item(said, b, k, record);
    if (done !== true) {
      return { error: done === null ? work_errors.damaged(number)
        : work_errors.inconsistent(`alla riga ${number}, ${done}`) };
    }
  }
  return { record, runs: found[1] !== undefined };
}

// A cursor over the lines of a text, whatever their ends (LF, CRLF, CR):
// next() gives each line without its end, then null; `number` is the last
// line's, from 1, and `at` where the next starts.
function line_reader(text) {
  const ends = /\r\n?|\n/g;
  let at = 0;
  let number = 0;
  return {
    next() {
      if (at > text.length)
        return null;
      ends.lastIndex = at;
      const found = ends.exec(text);
      const line = text.slice(at, found === null ? text.length : found.index);
      at = found === null ? text.length + 1 : ends.lastIndex;
      ++number;
      return line;
    },
    get number() {
      return number;
    },
    get at() {
      return at;
    },
  };
}

// The header's fields from its lines, or { error }.
function read_header(lines) {
  const fields = {};
  for (const [key, pattern] of header) {
    const line = lines.next();
    const found = line?.trimEnd().match(pattern);
    if (found === null || found === undefined)
      return { error: work_errors.damaged(lines.number) };
    fields[key] = found;
  }
  const [, text, ...parts] = fields.saved_at;
  const [year, month, day, hour, minute, second] = parts.slice(0, 6).map(Number);
  const offset = (parts[6] === '-' ? -1 : 1) * (Number(parts[7]) * 60 + Number(parts[8]));
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59 || Math.abs(offset) > 18 * 60)
    return { error: work_errors.damaged(4) };
  return {
    name: clean_name(fields.name[1] ?? ''),
    saved_at: { text, year, month, day, hour, minute, second, offset },
    version: fields.version[1],
    cycles: Number(fields.cycles[1]),
    score: { right: Number(fields.score[1]), made: Number(fields.score[2]) },
  };
}

// The predictions' lines, up to the empty line after them: { records } or
// { error }.
function read_records(lines) {
  if (lines.next() !== '' || lines.next()?.trimEnd() !== 'Previsioni')
    return { error: work_errors.damaged(lines.number) };
  const records = [];
  let runs = null; // whether the lines name their runs: all of them, or none
  for (let line = lines.next(); line !== ''; line = lines.next()) {
    if (line === null)
      return { error: work_errors.damaged(lines.number) };
    if (line.trimEnd() === 'Nessuna.' && records.length === 0)
      return lines.next() === '' ? { records } : { error: work_errors.damaged(lines.number) };
    const read = read_record(line.trimEnd(), lines.number);
    if (read.error !== undefined)
      return read;
    if ((runs ??= read.runs) !== read.runs)
      return { error: work_errors.damaged(lines.number) };
    records.push(read.record);
  }
  return records.length === 0 ? { error: work_errors.damaged(lines.number) } : { records };
}

// A saved work's text read back (see the format above): { work }, the
// record work_text() was given, `name` as it wrote it, `saved_at` as written
// ({ text, year, month, day, hour, minute, second, offset }, the offset
// from UTC in minutes), `version`, `cycles`, `records` (the run 1 where the
// file names none), `score` ({ right, made }) and `transcript`; or { error },
// the reason it cannot be (work_errors). Takes CRLF and CR line ends, a
// UTF-8 byte order mark, and ' for ’, as an editor may leave them. The
// transcript is never read as data, whatever it holds.
export function read_work(text) {
  const body = text.replace(/^\uFEFF/, '');
  if (body.trim() === '')
    return { error: work_errors.empty };
  const lines = line_reader(body);
  if (lines.next().trimEnd() !== work_heading)
    return { error: work_errors.not_work };
  const format = lines.next()?.trimEnd().match(/^Formato: (\d{1,9})$/);
  if (format !== null && format !== undefined && Number(format[1]) > work_format)
    return { error: work_errors.newer };
  // Where the last line, "Fine del file.", starts, less one: the end of the
  // line before it.
  const end = body.trimEnd().length - work_end.length - 1;
  if (!body.trimEnd().endsWith(work_end) || !'\r\n'.includes(body[end]))
    return { error: work_errors.cut };
  if (format === null || format === undefined || Number(format[1]) !== work_format)
    return { error: work_errors.damaged(2) };
  const read = read_header(lines);
  if (read.error !== undefined)
    return read;
  const { records, error } = read_records(lines);
  if (error !== undefined)
    return { error };
  if (lines.next()?.trimEnd() !== 'Trascrizione' || lines.at > end + 1)
    return { error: work_errors.damaged(lines.number) };
  const { right, made } = score_of(records);
  if (right !== read.score.right || made !== read.score.made)
    return { error: work_errors.inconsistent('il conteggio delle previsioni giuste non ' +
                                             'corrisponde alle previsioni') };
  const transcript = body.slice(lines.at, end + 1).replace(/\r\n?/g, '\n');
  return { work: { ...read, records, transcript } };
}
