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
