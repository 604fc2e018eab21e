// class_report.mjs: what the class summary says of the works a teacher
// chose: each student's row (the name, the predictions right by
// instruction, of c's reads and in all, the wrong ideas met), two works of
// one name both kept and marked, the class at a glance (how many students'
// predictions came of each wrong idea, with its value when it had one), and
// all of it in words, as text to paste and as a workbook's rows.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { chart_name, counts_text, detail_lines, glance_lines, prediction_table, row_cells,
         row_name, student_table, summarize, summary_said, summary_text, unread_text }
  from '../../src/web/class_report.mjs';
import { read_work } from '../../src/web/saved_work.mjs';
import { record, saved_text as saved_work } from './support/saved_works.mjs';

// A work found at `entry` of the archive `file`, or as `file` itself.
function found(file, entry, given) {
  const { transcript, ...work } = read_work(saved_work(given)).work;
  return { source: { file, entry, folder: entry?.slice(0, entry.lastIndexOf('/') + 1) ?? '' },
           work };
}

const ten = new Date(2026, 11, 18, 10, 0, 0);
// A class: names typed, from a platform's folder and file, from a file's
// name; right and wrong predictions of every kind; one name twice.
const works = [
  found('raddoppio-2026-12-18.txt', null,
        { records: [record(1, 1, 2, 4, [16, 8])] }),
  found('bruno.txt', null, { name: 'Bruno', records: [record(1, 1, 1, 4, [8, 8])] }),
  found('classe.zip', 'Carla Bianchi_123_assignsubmission_file_/raddoppio.txt',
        { records: [record(1, 1, 1, 4, [4, 10])] }),
  found('classe.zip', 'Dario Neri_77_assignsubmission_file_raddoppio.txt',
        { records: [record(1, 1, 1, 4, [8, 8])] }),
  found('bruno-2.txt', null, { name: 'bruno', saved_at: ten,
                               records: [record(1, 1, 1, 4, [8, 14])] }),
  found('anna.txt', null, {
    name: 'Anna', cycles: 3,
    records: [record(1, 1, 1, 4, [8, 14], [[0, 0, 1], [1, 0, 1], [1, 1, 4]]),
              record(1, 2, 3, 5, [30, 99])],
  }),
];

const summary = summarize({ works, unread: [], skipped: 0 });

describe('the summary of a class', () => {
  it('has a row for each work, named by the name typed, the folder or the file', () => {
    assert.deepEqual(summary.rows.map((row) => [row_name(row), row.named_by, ...row_cells(row)]), [
      ['Anna', 'typed', '3', '2 su 2', '1 su 2', '2 su 3', '5 su 7', 'un altro valore sbagliato'],
      ['Bruno (stesso nome, 1 di 2)', 'typed', '1', '1 su 1', '0 su 1', 'nessuna', '1 su 2',
       'c non cambia B'],
      ['bruno (stesso nome, 2 di 2)', 'typed', '1', '1 su 1', '1 su 1', 'nessuna', '2 su 2',
       'nessuna'],
      ['Carla Bianchi', 'folder', '1', '0 su 1', '0 su 1', 'nessuna', '0 su 2',
       'prima la chiamata di destra, c non raddoppia'],
      ['Dario Neri', 'file', '1', '1 su 1', '0 su 1', 'nessuna', '1 su 2', 'c non cambia B'],
      ['raddoppio-2026-12-18', 'file', '1', '1 su 1', '0 su 1', 'nessuna', '1 su 2',
       'c non raddoppia'],
    ]);
  });

  it('names a work without a name by the innermost folder a platform names so', () => {
    const named = (file, entry) => summarize({ works: [found(file, entry, {})], unread: [],
                                              skipped: 0 }).rows[0].name;
    assert.equal(named('c.zip', 'Consegne_3A/Elena Verdi_5_assignsubmission_file_/x.txt'),
                 'Elena Verdi');
    assert.equal(named('c.zip', 'Elena Verdi _5_assignsubmission_file_/x.txt'), 'Elena Verdi');
    assert.equal(named('c.zip', ' _5_/raddoppio.txt'), 'raddoppio');
    assert.equal(named('raddoppio.txt.old', null), 'raddoppio.txt.old');
    assert.equal(named('Franco _9_assignsubmission_file_raddoppio.txt', null), 'Franco');
    assert.equal(named('c.zip', 'Elena Verdi_5_assignsubmission_file_/sub/x.txt'), 'Elena Verdi');
    assert.equal(named('c.zip', 'Compiti 3A/raddoppio-2026-12-18.TXT'), 'raddoppio-2026-12-18');
    assert.equal(named('c.zip', '_5_/raddoppio.txt'), 'raddoppio');
    assert.equal(named('Franco_9_assignsubmission_file_raddoppio.txt', null), 'Franco');
  });

  it('counts the class at a glance: each idea once a student, its value if one', () => {
    assert.deepEqual(glance_lines(summary.glance), [
      '6 studenti, 17 previsioni, 10 giuste.',
      '8 (c non cambia B): 2 studenti',
      '10 (prima la chiamata di destra): 1 studente',
      'B resta raddoppiato: nessuno studente',
      'c non raddoppia: 2 studenti',
      'niente riduzione a 32 bit: nessuno studente',
      'un altro valore sbagliato: 1 studente',
    ]);
    assert.equal(chart_name(summary.glance),
                 'Studenti per idea sbagliata: 8 (c non cambia B), 2 studenti; 10 (prima la ' +
                 'chiamata di destra), 1 studente; B resta raddoppiato, nessuno studente; c non ' +
                 'raddoppia, 2 studenti; niente riduzione a 32 bit, nessuno studente; un altro ' +
                 'valore sbagliato, 1 studente.');
    // Twelve students who all think c leaves B alone.
    const twelve = summarize({ works: Array.from({ length: 12 }, (_, i) =>
      found(`${i}.txt`, null, { name: `S${i}`, records: [record(1, 1, 1, 4, [8, 8]),
                                                          record(1, 2, 1, 4, [8, 8])] })),
                               unread: [], skipped: 0 });
    assert.equal(glance_lines(twelve.glance)[0], '12 studenti, 48 previsioni, 24 giuste.');
    assert.equal(glance_lines(twelve.glance)[1], '8 (c non cambia B): 12 studenti');
  });

  it('marks two works of one name, whatever its case and blanks, letter by letter', () => {
    const marked = (...names) => summarize({
      works: names.map(([name, folder]) => found('c.zip', `${folder}/a.txt`, { name })),
      unread: [], skipped: 0,
    }).rows.map((row) => row_name(row));
    assert.deepEqual(marked(['', 'Anna  Rossi_1_x'], ['Anna Rossi', 'b']),
                     ['Anna  Rossi (stesso nome, 1 di 2)', 'Anna Rossi (stesso nome, 2 di 2)']);
    assert.deepEqual(marked(['ZOË', 'a'], ['zoë', 'b']),
                     ['ZOË (stesso nome, 1 di 2)', 'zoë (stesso nome, 2 di 2)']);
    assert.deepEqual(marked(['Anna Rossi', 'a'], ['AnnaRossi', 'b'], ['Weiß', 'c'],
                            ['WEISS', 'd']),
                     ['Anna Rossi', 'AnnaRossi', 'Weiß', 'WEISS']);
  });

  it('counts the wrong ideas of the results alone, not of what c reads', () => {
    // c reads 2 at the second call; 8, predicted, is what an instruction
    // would give if c left B alone.
    const reads = summarize({ works: [found('a.txt', null, {
      name: 'Anna', records: [record(1, 1, 1, 4, [4, 15], [[1, 1, 8]])] })], unread: [],
                              skipped: 0 });
    assert.deepEqual(glance_lines(reads.glance), [
      '1 studente, 3 previsioni, nessuna giusta.',
      'c non cambia B: nessuno studente',
      'prima la chiamata di destra: nessuno studente',
      'B resta raddoppiato: nessuno studente',
      '4 (c non raddoppia): 1 studente',
      'niente riduzione a 32 bit: nessuno studente',
      'un altro valore sbagliato: 1 studente',
    ]);
    assert.deepEqual(row_cells(reads.rows[0]).at(-1), 'c non raddoppia, un altro valore sbagliato');
    assert.deepEqual(prediction_table(reads).slice(1).map((row) => row.slice(5)), [
      ['Istruzione 1', 4, 8, 'no', 'c non raddoppia'],
      ['Istruzione 2', 15, 14, 'no', ''],
      ['lettura di c nell’Istruzione 2, seconda chiamata', 8, 2, 'no', ''],
    ]);
    const one = summarize({ works: [found('a.txt', null, {
      records: [record(1, 1, 1, 4, [8, null])] })], unread: [], skipped: 0 });
    assert.equal(glance_lines(one.glance)[0], '1 studente, 1 previsione, 1 giusta.');
    assert.equal(glance_lines(summarize({ works: [], unread: [], skipped: 0 }).glance)[0],
                 'nessuno studente, nessuna previsione, nessuna giusta.');
  });

  it('says what was read', () => {
    const unread = (n) => Array.from({ length: n }, () => ({ name: 'x', reason: 'y' }));
    for (const [read, not_read, skipped, text] of [
      [28, 2, 0, 'Letti 28 file, 2 non letti.'],
      [1, 1, 1, 'Letto 1 file, 1 non letto, 1 file di sistema ignorato.'],
      [0, 3, 4, 'Nessun lavoro letto, 3 non letti, 4 file di sistema ignorati.'],
      [1200, 0, 0, 'Letti 1.200 file.'],
    ])
      assert.equal(counts_text({ read, unread: unread(not_read), skipped }), text);
    assert.equal(unread_text({ name: 'foto.png', reason: 'non è un lavoro salvato da raddoppio' }),
                 'foto.png: non è un lavoro salvato da raddoppio.');
    assert.deepEqual([summary_said.copied, summary_said.not_copied,
                      summary_said.saved('riepilogo.xlsx')],
                     ['Riepilogo copiato: si incolla in un foglio di calcolo.',
                      'Il browser non ha permesso la copia.',
                      'Riepilogo salvato come riepilogo.xlsx.']);
  });

  it("gives a student's predictions, cycle by cycle, as the file says them", () => {
    assert.deepEqual(detail_lines(summary.rows[0]), [
      'anna.txt, salvato il 18/12/2026 alle 9:41.',
      'Ciclo 1 (B = 1, K = 4): Istruzione 1: prevista 8, stampata 8, giusta; Istruzione 2: ' +
      'prevista 14, stampata 14, giusta; lettura di c nell’Istruzione 1: prevista 1, letta 1, ' +
      'giusta; lettura di c nell’Istruzione 2, prima chiamata: prevista 1, letta 1, giusta; ' +
      'lettura di c nell’Istruzione 2, seconda chiamata: prevista 4, letta 2, sbagliata.',
      'Ciclo 2 (B = 3, K = 5): Istruzione 1: prevista 30, stampata 30, giusta; Istruzione 2: ' +
      'prevista 99, stampata 54, sbagliata.',
    ]);
    assert.deepEqual(detail_lines(summary.rows[3]), [
      'classe.zip › Carla Bianchi_123_assignsubmission_file_/raddoppio.txt, salvato il ' +
      '18/12/2026 alle 9:41.',
      'Ciclo 1 (B = 1, K = 4): Istruzione 1: prevista 4, stampata 8, sbagliata; ' +
      'Istruzione 2: prevista 10, stampata 14, sbagliata.',
    ]);
    const at_one = new Date(2026, 11, 1, 1, 5);
    assert.deepEqual(detail_lines(summarize({ works: [found('a.txt', null, { saved_at: at_one })],
                                              unread: [], skipped: 0 }).rows[0]),
                     ['a.txt, salvato il 1/12/2026 alle 1:05.', 'Nessuna previsione.']);
  });
});

describe('the summary as data', () => {
  it('is text that pastes into a spreadsheet, a cell between tabs, numbers as numbers', () => {
    const lines = summary_text(summary).split('\n');
    assert.deepEqual(lines.slice(0, 13), [
      'Riepilogo della classe', 'Studenti\t6', 'Previsioni\t17', 'Giuste\t10', '',
      'Idea sbagliata\tValore\tStudenti', 'c non cambia B\t8\t2',
      'prima la chiamata di destra\t10\t1', 'B resta raddoppiato\t\t0', 'c non raddoppia\t\t2',
      'niente riduzione a 32 bit\t\t0', 'un altro valore sbagliato\t\t1', '',
    ]);
    assert.equal(lines[13], 'Studente\tStesso nome\tCicli\tIstruzione 1: giuste\t' +
                            'Istruzione 1: previste\tIstruzione 2: giuste\tIstruzione 2: ' +
                            'previste\tLetture di c: giuste\tLetture di c: previste\tIn tutto: ' +
                            'giuste\tIn tutto: previste\tIdee sbagliate\tFile\tSalvato');
    assert.equal(lines[15], 'Bruno\t1 di 2\t1\t1\t1\t0\t1\t0\t0\t1\t2\tc non cambia B\t' +
                            `bruno.txt\t${summary.rows[1].saved_at.text}`);
    assert.equal(lines.length, 14 + 6 + 1);
    assert.equal(lines.at(-1), '');
  });

  it('keeps a file name with tabs and line ends in its cell', () => {
    const odd = summarize({ works: [found('a\t\tb\r\nc.txt', null, { name: 'Anna' })],
                            unread: [], skipped: 0 });
    assert.equal(summary_text(odd).split('\n').at(-2).split('\t')[12], 'a b c.txt');
  });

  it('has a row for each student and for each prediction, numbers as numbers', () => {
    assert.deepEqual(student_table(summary)[1],
                     ['Anna', '', 3, 2, 2, 1, 2, 2, 3, 5, 7, 'un altro valore sbagliato',
                      'anna.txt', summary.rows[0].saved_at.text]);
    const big = summarize({ works: [found('a.txt', null, {
      name: 'Anna', records: [record(1, 1, 1073741824, 3, [6442450944, '-99999999999999999999'],
                                     [[1, 1, -2147483648]])] })], unread: [], skipped: 0 });
    const edges = summarize({ works: [found('a.txt', null, {
      records: [record(1, 1, 1, 4, ['9007199254740992', '9007199254740993'],
                       [[0, 0, '-9007199254740992'], [1, 0, '-9007199254740993']])] })],
                              unread: [], skipped: 0 });
    assert.deepEqual(prediction_table(edges).slice(1).map((row) => [row[5], row[6]]), [
      ['Istruzione 1', 2 ** 53], ['Istruzione 2', '9007199254740993'],
      ['lettura di c nell’Istruzione 1', -(2 ** 53)],
      ['lettura di c nell’Istruzione 2, prima chiamata', '-9007199254740993'],
    ]);
    // 0 for the second instruction of 1073741824 and 3: two ideas give it.
    const two = summarize({ works: [found('a.txt', null, {
      records: [record(1, 1, 1073741824, 3, [null, 0])] })], unread: [], skipped: 0 });
    assert.equal(prediction_table(two)[1][9], 'prima la chiamata di destra, B resta raddoppiato');
    assert.deepEqual(prediction_table(big), [
      ['Studente', 'Esecuzione', 'Ciclo', 'B', 'K', 'Previsione di', 'Prevista', 'Valore',
       'Giusta', 'Idee sbagliate'],
      ['Anna', 1, 1, 1073741824, 3, 'Istruzione 1', 6442450944, -2147483648, 'no',
       'niente riduzione a 32 bit'],
      ['Anna', 1, 1, 1073741824, 3, 'Istruzione 2', '-99999999999999999999', -2147483648, 'no',
       ''],
      ['Anna', 1, 1, 1073741824, 3, 'lettura di c nell’Istruzione 2, seconda chiamata',
       -2147483648, -2147483648, 'sì', ''],
    ]);
  });
});
