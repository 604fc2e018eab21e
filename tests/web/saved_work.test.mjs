// saved_work.mjs: the student's work as a text file, as "Salva" saves it
// and "Copia" copies it: its lines, its numbers in ASCII, its date with the
// offset from UTC in any time zone, and its name.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import process from 'node:process';
import { describe, it } from 'node:test';

import { clean_name, record_lines, score_of, work_file_name, work_text }
  from '../../src/web/saved_work.mjs';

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
  });

  it('keeps a name on one line, its blanks run together, at most 80 characters', () => {
    const cases = [
      // typed -> kept
      ['Mario Rossi', 'Mario Rossi'], ['  Mario \t Rossi  ', 'Mario Rossi'],
      ['Mario\nRossi\r\nFormato: 9', 'Mario Rossi Formato: 9'], ['Ana\u2028Bel\u0000', 'Ana Bel'],
      ['', ''], ['   ', ''], ['é'.repeat(90), 'é'.repeat(80)], ['😀'.repeat(81), '😀'.repeat(80)],
    ];
    for (const [typed, kept] of cases)
      assert.equal(clean_name(typed), kept, JSON.stringify(typed));
  });
});
