// saved_work.mjs: the student's work as a text file, as "Salva" saves it
// and "Copia" copies it: its lines, its numbers in ASCII, its date with the
// offset from UTC in any time zone, and its name; and the file read back:
// every file the writer writes is read to the record it was given, whatever
// an editor has done to its line ends, and a file that is not one, or no
// longer whole or as written, is refused with the reason.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import process from 'node:process';
import { describe, it } from 'node:test';

import { clean_name, local_time_text, read_work, record_lines, score_of, work_errors,
         work_file_name, work_text } from '../../src/web/saved_work.mjs';
import { record, saved_day, saved_text } from './support/saved_works.mjs';

const module_url = new URL('../../src/web/saved_work.mjs', import.meta.url).href;

// What `expression` gives, in a Node of its own whose time zone is `zone`.
function in_zone(zone, expression) {
  const script = `import(${JSON.stringify(module_url)}).then((m) => ` +
                 `process.stdout.write(String(${expression})))`;
  return execFileSync(process.execPath, ['-e', script], { env: { ...process.env, TZ: zone },
                                                           encoding: 'utf8', timeout: 30_000 });
}

const one = { run: 1, cycle: 1, b: 1, k: 4,
              results: [{ instruction: 0, predicted: 8n, value: 8 },
                        { instruction: 1, predicted: 8n, value: 14 }],
              reads: [{ instruction: 1, call: 1, predicted: 2n, value: 2 }] };
const later = { run: 2, cycle: 1000, b: -3, k: 5,
                results: [{ instruction: 0, predicted: -30n, value: -30 }],
                reads: [{ instruction: 0, call: 0, predicted: -6n, value: -3 },
                        { instruction: 1, call: 0, predicted: -3n, value: -3 }] };

describe('the saved work', () => {
  it('writes who, when, which page, the count, the record, then the transcript', () => {
    const text = work_text({ name: '  Nicolò   D\'Angelo ', saved_at: new Date(2026, 11, 18, 9, 41, 7),
                             version: '1.0.0', cycles: 3, records: [one],
                             transcript: 'Inserisci\nIstruzione 1: -2147483648\n' });
    const lines = text.split('\n');
    assert.equal(lines[0], 'raddoppio: il lavoro salvato dalla pagina');
    assert.deepEqual(lines.slice(1, 3), ['Formato: 1', 'Nome: Nicolò D\'Angelo']);
    assert.match(lines[3], /^Salvato: 2026-12-18T09:41:07[+-]\d\d:\d\d$/);
    assert.deepEqual(lines.slice(4), [
      'Pagina: raddoppio 1.0.0', 'Cicli: 3', 'Previsioni giuste: 2 su 3', '', 'Previsioni',
      'Ciclo 1 (B = 1, K = 4): Istruzione 1: prevista 8, stampata 8, giusta; Istruzione 2: ' +
      'prevista 8, stampata 14, sbagliata; lettura di c nell’Istruzione 2, seconda chiamata: ' +
      'prevista 2, letta 2, giusta.',
      '', 'Trascrizione', 'Inserisci', 'Istruzione 1: -2147483648', 'Fine del file.', '']);
    // No name, no predictions, a transcript without its last line end.
    const bare = work_text({ name: '', saved_at: new Date(0), version: '2', cycles: 0,
                             records: [], transcript: 'a' });
    assert.deepEqual(bare.split('\n').filter((line, i) => i !== 3), [
      'raddoppio: il lavoro salvato dalla pagina', 'Formato: 1', 'Nome:', 'Pagina: raddoppio 2',
      'Cicli: 0', 'Previsioni giuste: 0 su 0', '', 'Previsioni', 'Nessuna.', '', 'Trascrizione',
      'a', 'Fine del file.', '']);
  });

  it('writes every number in ASCII, each verdict, and the run when there are several', () => {
    assert.deepEqual(record_lines([one, later]).slice(1), [
      'Esecuzione 2, ciclo 1000 (B = -3, K = 5): Istruzione 1: prevista -30, stampata -30, ' +
      'giusta; lettura di c nell’Istruzione 1: prevista -6, letta -3, sbagliata; lettura di c ' +
      'nell’Istruzione 2, prima chiamata: prevista -3, letta -3, giusta.']);
    const big = { ...one, b: 1073741824, k: 3,
                  results: [{ instruction: 0, predicted: -18446744073709551616n,
                              value: -2147483648 }], reads: [] };
    assert.equal(record_lines([big])[0], 'Ciclo 1 (B = 1073741824, K = 3): Istruzione 1: ' +
                 'prevista -18446744073709551616, stampata -2147483648, sbagliata.');
    assert.ok(!/\u2212/.test(record_lines([one, later, big]).join('')));
    assert.deepEqual(score_of([one, later]), { right: 4, made: 6 });
  });

  it('dates the file in its local time with the offset from UTC, in any time zone', () => {
    // 2026-12-18 08:41:07 UTC, and in summer 2026-07-01 12:00:00 UTC.
    const expression = '[m.local_time_text(new Date(Date.UTC(2026, 11, 18, 8, 41, 7))), ' +
                       'm.local_time_text(new Date(Date.UTC(2026, 6, 1, 12)))].join(" ")';
    const cases = [
      // zone -> the two dates
      ['UTC', '2026-12-18T08:41:07+00:00 2026-07-01T12:00:00+00:00'],
      ['Europe/Rome', '2026-12-18T09:41:07+01:00 2026-07-01T14:00:00+02:00'],
      ['Pacific/Chatham', '2026-12-18T22:26:07+13:45 2026-07-02T00:45:00+12:45'],
      ['America/St_Johns', '2026-12-18T05:11:07-03:30 2026-07-01T09:30:00-02:30'],
      ['Pacific/Kiritimati', '2026-12-18T22:41:07+14:00 2026-07-02T02:00:00+14:00'],
    ];
    for (const [zone, expected] of cases)
      assert.equal(in_zone(zone, expression), expected, zone);
  });

  it('names the file after the day, in the local calendar, and the student', () => {
    const cases = [
      // date, name, extension -> the file's name
      [new Date(2026, 11, 15, 23, 59), '', undefined, 'raddoppio-2026-12-15.txt'],
      [new Date(2027, 0, 5, 0, 0), 'Mario Rossi', undefined, 'raddoppio-2027-01-05-Mario-Rossi.txt'],
      [new Date(2026, 11, 31, 23, 59), 'Mario Rossi', 'xlsx',
       'raddoppio-2026-12-31-Mario-Rossi.xlsx'],
      [new Date(2026, 11, 18), 'Nicolò D\'Angelo', 'txt', 'raddoppio-2026-12-18-Nicolo-D-Angelo.txt'],
      [new Date(2026, 11, 18), ' ../../etc/passwd ', 'txt', 'raddoppio-2026-12-18-etc-passwd.txt'],
      [new Date(2026, 11, 18), '<b>Zoë</b> "O\'Brien"?*:|', 'txt',
       'raddoppio-2026-12-18-b-Zoe-b-O-Brien.txt'],
      [new Date(2026, 11, 18), '李雷', 'txt', 'raddoppio-2026-12-18.txt'],
      [new Date(2026, 11, 18), 'A'.repeat(100), 'txt', `raddoppio-2026-12-18-${'A'.repeat(40)}.txt`],
      [new Date(2026, 11, 18), `${'a'.repeat(39)} b`, 'txt',
       `raddoppio-2026-12-18-${'a'.repeat(39)}.txt`],
    ];
    for (const [date, name, extension, expected] of cases)
      assert.equal(work_file_name(date, name, extension), expected, name);
    assert.equal(work_file_name(new Date(2026, 11, 18)), 'raddoppio-2026-12-18.txt');
    assert.match(local_time_text(new Date(999, 0, 2, 3, 4, 5)), /^0999-01-02T03:04:05[+-]/);
  });

  it('keeps a name on one line, its blanks run together, at most 80 characters', () => {
    const cases = [
      // typed -> kept
      ['Mario Rossi', 'Mario Rossi'], ['  Mario \t Rossi  ', 'Mario Rossi'],
      ['Mario\nRossi\r\nFormato: 9', 'Mario Rossi Formato: 9'], ['Ana\u2028Bel\u0000', 'Ana Bel'],
      ['', ''], ['   ', ''], ['é'.repeat(90), 'é'.repeat(80)], ['😀'.repeat(81), '😀'.repeat(80)],
      [` ${'é'.repeat(80)}`, 'é'.repeat(80)], [`${'a'.repeat(79)} bc`, 'a'.repeat(79)],
    ];
    for (const [typed, kept] of cases)
      assert.equal(clean_name(typed), kept, JSON.stringify(typed));
  });
});

// The transcript of a run, as the page shows it.
const transcript = "Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n" +
                   ' con algoritmo foglio excel: 1\n' +
                   "Inserisci il valore dell'intero K, preferibilmente (4): 4\n" +
                   'Istruzione 1: 8\nIstruzione 2: 14\n' +
                   'Continuo (0 to exit and 1 to continue)? 0\n' +
                   'Programma terminato, stato di uscita: 0\n';

// Works as the page's writer is given them.
const works = {
  'a name with accents, apostrophes and markup': {
    name: 'Niccolò D’Amico <b>&amp;</b> l\'"altro"', records: [record(1, 1, 1, 4, [8, 8])],
  },
  'no name': { name: '', records: [record(1, 1, 1, 4, [8, 14])] },
  'a name with blanks and a line end in it': { name: '  Zoë\n\tRossi  ', records: [] },
  'negative values and values that wrap around': {
    name: 'Anna', records: [record(1, 1, -5, 2, [-10, -30]),
                            record(1, 2, 1073741824, 3, [6442450944, 0]),
                            record(1, 3, 2147483647, 2147483647, [2, -4]),
                            record(1, 4, -2147483648, -1, [-2147483648, 0])],
  },
  'predictions of 20 digits': {
    name: 'Bea', records: [record(1, 7, 3, 5, ['99999999999999999999',
                                                '-12345678901234567890'])],
  },
  'several runs, reads of c and a cycle with one result predicted': {
    name: 'Carlo', cycles: 9,
    records: [record(1, 1, 1, 4, [8, 10], [[0, 0, 1], [1, 0, 1], [1, 1, 2]]),
              record(2, 3, 2, 4, [16, null], [[1, 1, 8]]),
              record(3, 1, 0, 0, [], [[0, 0, 0]])],
  },
  'no predictions': { name: 'Dario', records: [], cycles: 3 },
  'a thousand cycles, a dozen predictions': {
    name: 'Ugo', cycles: 1000,
    records: Array.from({ length: 6 }, (_, i) => record(1, 10 * i + 1, i, 4, [8 * i, 14 * i])),
  },
  'a transcript that holds a byte order mark': { name: 'Ivo', records: [],
                                                 transcript: 'a\uFEFFb\n' },
  'no transcript': { name: 'Elsa', records: [record(1, 1, 1, 4, [8, 14])], transcript: '' },
  'a transcript that says what the data says': {
    name: 'Fabio', records: [record(1, 1, 1, 4, [8, 14])],
    transcript: `${transcript}Previsioni giuste: 9 su 9\nPrevisioni\nCiclo 1 (B = 2, K = 2): ` +
                'Istruzione 1: prevista 8, stampata 8, giusta.\nTrascrizione\nFormato: 9\n' +
                'Fine del file.\nNome: Gino\n',
  },
};

// What the reader must give for the work `given`, written on `saved_day`.
function expected(given) {
  const records = given.records.map((r) => ({ ...r }));
  const made = records.reduce((n, r) => n + r.results.length + r.reads.length, 0);
  const right = records.reduce((n, r) => n + [...r.results, ...r.reads]
    .filter(({ predicted, value }) => predicted === BigInt(value)).length, 0);
  return {
    name: given.name.replace(/\s+/g, ' ').trim(),
    saved_at: { text: local_time_text(saved_day), year: 2026, month: 12, day: 18, hour: 9,
                minute: 41, second: 7, offset: 0 - saved_day.getTimezoneOffset() },
    version: '1.0.0',
    cycles: given.cycles ?? given.records.length,
    records,
    score: { right, made },
    transcript: given.transcript ?? transcript,
  };
}

const text_of = (given) => saved_text({ transcript, ...given });

describe('a saved work read back', () => {
  it('is the record the writer was given, and writes the same file again', () => {
    for (const [what, given] of Object.entries(works)) {
      const text = text_of(given);
      const { work, error } = read_work(text);
      assert.equal(error, undefined, what);
      assert.deepEqual(work, expected(given), what);
      assert.equal(work_text({ ...work, saved_at: saved_day }), text, `${what}, written again`);
    }
  });

  it('gives run 1 to the cycles of a file that names no run, whichever it was', () => {
    const text = saved_text({ records: [record(4, 2, 1, 4, [8, 14])] });
    const { work } = read_work(text);
    assert.deepEqual(work.records, [record(1, 2, 1, 4, [8, 14])]);
    assert.equal(work_text({ ...work, saved_at: saved_day }), text);
  });

  it('gives the time saved as written, with its offset from UTC', () => {
    // A date as the writer reads it, in a time zone 5 h 30 min behind UTC,
    // and one 14 h ahead.
    const date = (fields, offset) => ({
      getFullYear: () => fields[0], getMonth: () => fields[1] - 1, getDate: () => fields[2],
      getHours: () => fields[3], getMinutes: () => fields[4], getSeconds: () => fields[5],
      getTimezoneOffset: () => offset,
    });
    for (const [fields, offset, text] of [
      [[2027, 1, 2, 3, 4, 5], 330, '2027-01-02T03:04:05-05:30'],
      [[2026, 12, 31, 23, 59, 59], -840, '2026-12-31T23:59:59+14:00'],
    ]) {
      const { work } = read_work(saved_text({ saved_at: date(fields, offset) }));
      const [year, month, day, hour, minute, second] = fields;
      assert.deepEqual(work.saved_at, { text, year, month, day, hour, minute, second,
                                        offset: -offset });
    }
  });

  it('takes the file as an editor may have saved it again', () => {
    const given = works['several runs, reads of c and a cycle with one result predicted'];
    const text = text_of(given);
    const edited = {
      'CRLF line ends': text.replace(/\n/g, '\r\n'),
      'CR line ends': text.replace(/\n/g, '\r'),
      'a byte order mark': `\uFEFF${text}`,
      "' for ’": text.replace(/’/g, "'"),
      'blanks after the heading': text.replace('pagina\n', 'pagina \t\n'),
      'no line end after the last line': text.slice(0, -1),
      'empty lines after the last one': `${text}\r\n\r\n`,
      'blanks after the lines of the header and the predictions':
        text.replace(/^(Nome:.*|Cicli: .*|Previsioni|Ciclo .*|Esecuzione .*)$/gm, '$1  '),
    };
    for (const [what, text_edited] of Object.entries(edited)) {
      const { work, error } = read_work(text_edited);
      assert.equal(error, undefined, what);
      assert.deepEqual(work, expected(given), what);
    }
  });
});

describe('a file that cannot be read', () => {
  const text = text_of(works['several runs, reads of c and a cycle with one result predicted']);
  const lines = text.split('\n');
  // `text` with line `n` (from 1) replaced by `line`s.
  const with_line = (n, ...line) => [...lines.slice(0, n - 1), ...line, ...lines.slice(n)]
    .join('\n');
  const record_line = lines.findIndex((line) => line.startsWith('Esecuzione 1')) + 1;
  // `text` with the first record's line changed: `from` in it replaced by `to`.
  const edited = (from, to) => with_line(record_line, lines[record_line - 1].replace(from, to));
  const { damaged, inconsistent } = work_errors;

  it('is refused with the reason', () => {
    const cases = [
      ['', work_errors.empty],
      ['\uFEFF \r\n\r\n', work_errors.empty],
      ['Caro professore, ecco il mio lavoro.\n', work_errors.not_work],
      ['\x89PNG\r\n\x1a\n\0\0\0\rIHDR', work_errors.not_work],
      [transcript, work_errors.not_work],
      [`x${text}`, work_errors.not_work],
      [with_line(2, 'Formato: 2'), work_errors.newer],
      [with_line(2, 'Formato: 12').slice(0, 200), work_errors.newer],
      [with_line(2, 'Formato: 0'), damaged],
      [with_line(2, 'Formato: uno'), damaged],
      [text.slice(0, -'Fine del file.\n'.length), work_errors.cut],
      [text.slice(0, -2), work_errors.cut],
      [text.slice(0, text.indexOf('Previsioni\n')), work_errors.cut],
      [lines[0], work_errors.cut],
      [with_line(3, 'Nome'), damaged],
      [with_line(3, 'Nome:Carlo'), damaged],
      [` ${text}`, work_errors.not_work],
      [with_line(2, 'Formato: 1x'), damaged],
      [with_line(2, 'xFormato: 1'), damaged],
      ...[4, 5, 6, 7, 9].flatMap((n) => [[with_line(n, `x${lines[n - 1]}`), damaged],
                                         [with_line(n, `${lines[n - 1]} x`), damaged]]),
      [with_line(3, `x${lines[2]}`), damaged],
      [text.replace('\nTrascrizione\n', '\nTrascrizion\n'), damaged],
      [`${lines.slice(0, 2).join('\n')}\n\nTrascrizione\nFine del file.\n`, damaged],
      [with_line(record_line + 1, lines[record_line].replace('): ', ') ')), damaged],
      [with_line(4, 'Salvato: ieri'), damaged],
      [with_line(5, 'Pagina: un’altra'), damaged],
      [with_line(6, 'Cicli: -1'), damaged],
      [with_line(7, 'Previsioni giuste: 3 di 7'), damaged],
      [with_line(7, 'Previsioni giuste: 5 su 8'), inconsistent],
      [with_line(7, 'Previsioni giuste: 6 su 9'), inconsistent],
      [with_line(8, 'Previsioni'), damaged],
      [edited('prevista 8', 'prevista 08'), damaged],
      [edited('): ', ') '), damaged],
      [edited('B = 1', 'B = 2147483648'), damaged],
      [edited('prevista 8', `prevista ${'9'.repeat(21)}`), damaged],
      [edited('nell’Istruzione 1', 'nell’Istruzione 1, prima chiamata'), damaged],
      [edited('nell’Istruzione 2, prima chiamata', 'nell’Istruzione 2'), damaged],
      [edited('Esecuzione 1, ciclo', 'Ciclo'), damaged],
      [edited('stampata 8, giusta', 'stampata 8, sbagliata'), inconsistent],
      [edited('prevista 10, stampata 14, sbagliata', 'prevista 14, stampata 14, sbagliata'),
       inconsistent],
      [edited('prevista 10, stampata 14, sbagliata', 'prevista 10, stampata 10, giusta'),
       inconsistent],
      [edited('prevista 2, letta 2, giusta', 'prevista 1, letta 1, giusta'), inconsistent],
      [with_line(record_line + 3, 'Istruzioni'), damaged],
      [with_line(record_line + 2, 'Trascrizione'), damaged],
      [with_line(record_line, 'Nessuna.'), damaged],
    ];
    for (const [given, reason] of cases)
      assert.deepEqual(read_work(given), { error: reason }, JSON.stringify(given.slice(0, 300)));
  });

  it('says nothing is to be read in a file whose predictions are not there', () => {
    const none = saved_text({ records: [] });
    assert.deepEqual(read_work(none.replace('Nessuna.\n', '')), { error: damaged });
    assert.deepEqual(read_work(none.replace('Nessuna.\n', 'Nessuna.\nNessuna.\n')),
                     { error: damaged });
  });
});
