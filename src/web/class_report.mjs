// What the class summary says: from the saved works a teacher chose
// (class_files.mjs), a row for each student (the predictions right of
// those made, by instruction, for what c reads and in all, and the wrong
// ideas met, as predictions.mjs finds them), and the class at a glance (how
// many students' predictions came of each wrong idea). Every Italian text
// of the summary is here: the counts, the rows, the glance in words and the
// chart's name, a student's predictions, the summary as text to paste into
// a spreadsheet, and the rows of the workbook it saves. Pure.

import { idea_keys, idea_names, ideas_for } from './predictions.mjs';
import { prediction_subject, record_lines } from './saved_work.mjs';
import { count_text, number_text } from './step_wording.mjs';

// The name of the student whose work `source` holds (see read_chosen) when
// none was typed: the innermost folder named as a learning platform names
// a student's ("Mario Rossi_123456_assignsubmission_file_"), up to its
// first "_"; else the file's name, up to its first "_" where named so by
// such a platform, without its extension. With where it comes from.
function name_from(source) {
  const folder = source.folder.split('/').reverse().find((name) => name.includes('_'));
  if (folder !== undefined && folder.split('_')[0].trim() !== '')
    return { name: folder.split('_')[0].trim(), named_by: 'folder' };
  const file = (source.entry ?? source.file).split('/').at(-1);
  const platform = file.match(/(.+?)_\d+_assignsubmission_/);
  return { name: platform === null ? file.replace(/\.txt$/i, '') : platform[1].trim(),
           named_by: 'file' };
}

// Two names taken for the same student's: the same letters, whatever the
// case and blanks.
const name_key = (name) => name.normalize('NFC').toLocaleLowerCase('it').replace(/\s+/g, ' ');

// Each prediction of `work`'s records, in order: { run, cycle, b, k, kind,
// instruction, call, predicted, value, right, ideas }, `kind` 'result' or
// 'read', `ideas` the wrong ideas a result's comes of (ideas_for()).
function predictions_of(work) {
  return work.records.flatMap(({ run, cycle, b, k, results, reads }) => [
    ...results.map((r) => ({ kind: 'result', call: 0, ...r })),
    ...reads.map((r) => ({ kind: 'read', ...r })),
  ].map((p) => ({
    run, cycle, b, k, ...p, right: p.predicted === BigInt(p.value),
    ideas: p.kind === 'read' ? []
      : ideas_for(p.instruction, b, k, p.value, p.predicted).map(({ idea }) => idea),
  })));
}

// { right, made } of `predictions`.
const score = (predictions) => ({ right: predictions.filter((p) => p.right).length,
                                  made: predictions.length });

// A student's row: { name, named_by ('typed', 'folder' or 'file'), source,
// saved_at, cycles, records, scores: { first, second, reads, all }, each { right,
// made }, ideas (the keys met, in idea_keys order), other (wrong results
// of no idea the page knows), predictions (see predictions_of), same_name
// (null, or { index, count } among the rows of that name) }.
function student_row({ source, work }) {
  const { name, named_by } = work.name !== '' ? { name: work.name, named_by: 'typed' }
    : name_from(source);
  const predictions = predictions_of(work);
  const results = predictions.filter((p) => p.kind === 'result');
  const met = new Set(results.flatMap((p) => p.ideas));
  return {
    name, named_by, source, saved_at: work.saved_at, cycles: work.cycles, records: work.records,
    scores: { first: score(results.filter((p) => p.instruction === 0)),
              second: score(results.filter((p) => p.instruction === 1)),
              reads: score(predictions.filter((p) => p.kind === 'read')),
              all: score(predictions) },
    ideas: idea_keys.filter((idea) => met.has(idea)),
    other: results.filter((p) => !p.right && p.ideas.length === 0).length,
    predictions,
    same_name: null,
  };
}

// The summary of what read_chosen() `found`: { rows, glance, read, unread,
// skipped }: the rows by name (then by when saved), each student's work a
// row, two of the same name both kept and marked; `glance`, the class at a
// glance: { students, right, made, ideas: [{ idea, students, value }] in
// idea_keys order, `value` the one value every prediction from it was, or
// null; other: the students with a wrong result of no idea the page
// knows }.
export function summarize({ works, unread, skipped }) {
  const rows = works.map(student_row).sort((a, b) =>
    a.name.localeCompare(b.name, 'it', { sensitivity: 'base' }) ||
    a.saved_at.text.localeCompare(b.saved_at.text));
  const by_name = new Map();
  for (const row of rows)
    by_name.set(name_key(row.name), [...by_name.get(name_key(row.name)) ?? [], row]);
  for (const same of by_name.values()) {
    if (same.length > 1)
      same.forEach((row, i) => { row.same_name = { index: i + 1, count: same.length }; });
  }
  const ideas = idea_keys.map((idea) => {
    const values = new Set(rows.flatMap((row) => row.predictions)
      .filter((p) => p.ideas.includes(idea)).map((p) => p.predicted));
    return { idea, students: rows.filter((row) => row.ideas.includes(idea)).length,
             value: values.size === 1 ? [...values][0] : null };
  });
  return {
    rows,
    glance: { students: rows.length, ...score(rows.flatMap((row) => row.predictions)), ideas,
              other: rows.filter((row) => row.other > 0).length },
    read: works.length, unread, skipped,
  };
}

// ---- Its words

// `count` things, none, one or many: "nessuno studente", "1 studente",
// "12 studenti".
const counted = (count, none, one, many) => (count === 0 ? none
  : `${count_text(count)} ${count === 1 ? one : many}`);
const students_text = (count) => counted(count, 'nessuno studente', 'studente', 'studenti');

// What was read, said once: "Letti 28 file, 2 non letti".
export function counts_text({ read, unread, skipped }) {
  const parts = [read === 0 ? 'Nessun lavoro letto' : read === 1 ? 'Letto 1 file'
    : `Letti ${count_text(read)} file`];
  if (unread.length > 0)
    parts.push(`${count_text(unread.length)} non lett${unread.length === 1 ? 'o' : 'i'}`);
  if (skipped > 0)
    parts.push(`${count_text(skipped)} file di sistema ignorat${skipped === 1 ? 'o' : 'i'}`);
  return `${parts.join(', ')}.`;
}

// A file not read, with the reason.
export const unread_text = ({ name, reason }) => `${name}: ${reason}.`;

// Predictions right of those made: "1 su 2", or "nessuna".
export const score_text = ({ right, made }) => (made === 0 ? 'nessuna'
  : `${count_text(right)} su ${count_text(made)}`);

// A wrong idea as the glance names it: "8 (c non cambia B)", or its name
// alone when its predictions were of more than one value.
export const idea_text = ({ idea, value }) => (value === null ? idea_names[idea]
  : `${number_text(value)} (${idea_names[idea]})`);

// The name of the predictions of no idea the page knows.
export const other_name = 'un altro valore sbagliato';

// The class at a glance, in lines: the students and their predictions,
// then for each wrong idea, and for the other wrong values, how many
// students' predictions came of it.
export function glance_lines({ students, right, made, ideas, other }) {
  const predictions = counted(made, 'nessuna previsione', 'previsione', 'previsioni');
  return [
    `${students_text(students)}, ${predictions}, ${counted(right, 'nessuna giusta', 'giusta',
                                                           'giuste')}.`,
    ...ideas.map((idea) => `${idea_text(idea)}: ${students_text(idea.students)}`),
    `${other_name}: ${students_text(other)}`,
  ];
}

// The chart's bars, in order: { label, count }.
export const chart_bars = ({ ideas, other }) => [
  ...ideas.map((idea) => ({ label: idea_text(idea), count: idea.students })),
  { label: other_name, count: other },
];

// The chart's name, which says every bar's count.
export const chart_name = (glance) => `Studenti per idea sbagliata: ${
  chart_bars(glance).map(({ label, count }) => `${label}, ${students_text(count)}`).join('; ')}.`;

// A student's name as the table shows it: marked when another row has it.
export const row_name = ({ name, same_name }) => (same_name === null ? name
  : `${name} (stesso nome, ${same_name.index} di ${same_name.count})`);

// The wrong ideas a row met, as its cell says them.
export const ideas_cell = ({ ideas, other }) => (ideas.length + other === 0 ? 'nessuna'
  : [...ideas.map((idea) => idea_names[idea]), ...(other > 0 ? [other_name] : [])].join(', '));

// The cells of a row of the table, after the name.
export const row_cells = (row) => [count_text(row.cycles), score_text(row.scores.first),
                                   score_text(row.scores.second), score_text(row.scores.reads),
                                   score_text(row.scores.all), ideas_cell(row)];

// Where a row's work was found: the file, and its path in an archive.
export const source_text = ({ file, entry }) => (entry === null ? file : `${file} › ${entry}`);

// A student's predictions, for the row's detail: where the work was found
// and when it was saved, then each cycle predicted as the file says it,
// with B and K, what was predicted and what the program printed or c read.
export function detail_lines({ source, saved_at: { year, month, day, hour, minute }, records }) {
  return [`${source_text(source)}, salvato il ${day}/${month}/${year} alle ${hour}:` +
          `${String(minute).padStart(2, '0')}.`,
          ...(records.length === 0 ? ['Nessuna previsione.'] : record_lines(records))];
}

// ---- The summary as data: pasted as text, saved as a workbook

// A text fit for a cell of tab-separated lines.
const cell = (text) => `${text}`.replace(/[\t\r\n]+/g, ' ');

// A whole number (a BigInt) as a spreadsheet's number where one holds it
// exactly (to 2^53), else as a text.
const exact = (value) => (value >= -(2n ** 53n) && value <= 2n ** 53n ? Number(value)
  : `${value}`);

// The students' rows, headings first, each cell a text or a number; the
// predictions right and made in columns of their own, so that they stay
// numbers.
export function student_table(summary) {
  const parts = ['Istruzione 1', 'Istruzione 2', 'Letture di c', 'In tutto'];
  return [
    ['Studente', 'Stesso nome', 'Cicli',
     ...parts.flatMap((part) => [`${part}: giuste`, `${part}: previste`]),
     'Idee sbagliate', 'File', 'Salvato'],
    ...summary.rows.map((row) => [
      row.name, row.same_name === null ? '' : `${row.same_name.index} di ${row.same_name.count}`,
      row.cycles,
      ...['first', 'second', 'reads', 'all'].flatMap((part) => [row.scores[part].right,
                                                                row.scores[part].made]),
      ideas_cell(row), source_text(row.source), row.saved_at.text]),
  ];
}

// Every prediction, a row each, headings first. A prediction that a
// spreadsheet's number cannot hold exactly (past 2^53) is a text.
export function prediction_table(summary) {
  return [
    ['Studente', 'Esecuzione', 'Ciclo', 'B', 'K', 'Previsione di', 'Prevista', 'Valore',
     'Giusta', 'Idee sbagliate'],
    ...summary.rows.flatMap((row) => row.predictions.map((p) => [
      row_name(row), p.run, p.cycle, p.b, p.k, prediction_subject(p), exact(p.predicted),
      p.value, p.right ? 'sì' : 'no', p.ideas.map((idea) => idea_names[idea]).join(', ')])),
  ];
}

// The class at a glance as rows, headings first.
export function glance_table({ glance }) {
  return [
    ['Studenti', glance.students], ['Previsioni', glance.made], ['Giuste', glance.right], [],
    ['Idea sbagliata', 'Valore', 'Studenti'],
    ...glance.ideas.map(({ idea, value, students }) => [idea_names[idea],
                                                        value === null ? '' : exact(value),
                                                        students]),
    [other_name, '', glance.other],
  ];
}

// The summary as text, for "Copia il riepilogo": the glance, then the
// students, tab-separated lines that a spreadsheet takes as cells.
export function summary_text(summary) {
  return [['Riepilogo della classe'], ...glance_table(summary), [], ...student_table(summary)]
    .map((row) => row.map(cell).join('\t')).join('\n') + '\n';
}

// What the controls say they did.
export const summary_said = Object.freeze({
  copied: 'Riepilogo copiato: si incolla in un foglio di calcolo.',
  not_copied: 'Il browser non ha permesso la copia.',
  saved: (name) => `Riepilogo salvato come ${name}.`,
});
