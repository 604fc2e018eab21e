// Predictions: what a student says the program will print, or what c will
// read, before the page shows it, and the page's answer. The values are
// the program's (the cycles it reports, step_recording.mjs); the wrong
// ideas a wrong value may come of are the page's own, computed from the
// cycle's B and K in 32-bit arithmetic, as the what-ifs are. Every Italian
// text the page makes of the predictions is here; the questions are the
// page's own (page.html).

import { count_text, number_text } from './step_wording.mjs';

const int32_min = -2147483648;
const int32_max = 2147483647;

// What a student typed as a prediction: { value }, an integer in 32 bits, or
// { error }, the page's words for why it is not one.
export function read_prediction(text) {
  const trimmed = text.trim().replace(/^\u2212/, '-');
  if (!/^[+-]?\d+$/.test(trimmed))
    return { error: 'Scrivi un numero intero, come 8 o −3.' };
  const value = Number(trimmed);
  if (value < int32_min || value > int32_max)
    return { error: 'Scrivi un numero intero tra −2147483648 e 2147483647.' };
  return { value: value === 0 ? 0 : value }; // no −0
}

const twice = (value) => (2 * value) | 0;
const sum = (r1, k, r2) => (r1 + Math.imul((k - 1) | 0, r2)) | 0;

// Where a step is in a cycle, as the answers point at it: its kind, and its
// instruction (0 or 1) and, of a call, which call it is.
const step_of = (kind, instruction, call = 0) => ({ kind, instruction, call });

// The wrong ideas a prediction of instruction `instruction` (0 or 1) may
// come of, for B = `b` and K = `k`, most telling first: each { idea, value,
// step }, the value it gives and the step of the cycle that shows it wrong.
export function wrong_ideas(instruction, b, k) {
  if (instruction === 0) {
    return [{ idea: 'no_doubling', value: Math.imul(b, k), step: step_of('call', 0) }];
  }
  return [
    { idea: 'no_side_effect', value: sum(twice(b), k, twice(b)), step: step_of('call', 1, 1) },
    { idea: 'other_order', value: sum(twice(twice(b)), k, twice(b)), step: step_of('call', 1) },
    { idea: 'stays_doubled', value: sum(twice(twice(b)), k, twice(twice(twice(b)))),
      step: step_of('set', 1) },
    { idea: 'no_doubling', value: sum(b, k, b), step: step_of('call', 1) },
  ];
}

// The page's answer to `predicted`, a prediction of instruction
// `instruction` of `cycle`: { right, value, idea, step }, `value` what the
// program printed, `idea` the wrong idea that gives `predicted` (null when
// it is right or none does), `step` where in the cycle to see it (null when
// right). An idea that gives the right value is never the explanation: a
// right value is answered first.
export function judge_result(cycle, instruction, predicted) {
  const value = cycle.results[instruction];
  if (predicted === value)
    return { right: true, value, idea: null, step: null };
  const found = wrong_ideas(instruction, cycle.b, cycle.k)
    .find((wrong) => wrong.value === predicted);
  return { right: false, value, idea: found?.idea ?? null,
           step: found?.step ?? step_of('result', instruction) };
}

// The index in `cycle.steps` of the step `step` (see step_of), or -1.
export function step_index(cycle, step) {
  return cycle.steps.findIndex((s) => s.kind === step.kind &&
                                      s.instruction === step.instruction &&
                                      (s.kind !== 'call' || s.call === step.call));
}

// Of a call of c, the page's answer to `predicted`, the value the student
// says it reads: { right, value, text }, the value it read, and the words.
export function judge_read(cycle, call, predicted) {
  const value = call.before;
  if (predicted === value) {
    const from = call.call === 0 ? 'il valore che B = number1 vi ha appena messo'
      : 'il valore lasciato dalla prima chiamata';
    return { right: true, value, text: `Giusto: c legge ${number_text(value)}, ${from}.` };
  }
  if (call.call > 0) {
    return { right: false, value, text: 'No: la prima chiamata ha già raddoppiato B, che ora ' +
                                        `vale ${number_text(value)}.` };
  }
  const text = predicted === twice(value)
    ? `No: B è stato appena rimesso al valore inserito, ${number_text(value)}; c non l’ha ` +
      'ancora raddoppiato.'
    : `No: c legge ${number_text(value)}, il valore che B = number1 vi ha appena messo.`;
  return { right: false, value, text };
}

// Why a wrong idea is wrong, after the value it gives.
const ideas = Object.freeze({
  no_side_effect: 'sarebbe il risultato se c non cambiasse B: invece c raddoppia B, e la ' +
                  'seconda chiamata legge il B già raddoppiato dalla prima',
  other_order: 'sarebbe il risultato se il programma facesse prima la chiamata di destra: ' +
               'invece le fa da sinistra a destra',
  stays_doubled: 'sarebbe il risultato se B restasse raddoppiato dall’Istruzione 1: invece ' +
                 'ogni istruzione riparte dal B inserito (B = number1)',
  no_doubling: 'sarebbe il risultato se c restituisse B senza raddoppiarlo: invece c ' +
               'restituisce il doppio di B',
});

// What the result of instruction `instruction` of `cycle` is made of.
function made_of(cycle, instruction) {
  const [first, second] = cycle.calls;
  if (instruction === 0) {
    const r = first[0]?.after;
    return r === undefined ? '' : `: ${number_text(r)}, restituito da c(&B), per K`;
  }
  if (second.length !== 2)
    return '';
  return `: ${number_text(second[0].after)}, dalla prima chiamata di c(&B), più K − 1 volte ` +
         `${number_text(second[1].after)}, dalla seconda`;
}

// The page's answer to a prediction of instruction `instruction` (0 or 1)
// of `cycle`, `judged` by judge_result(), in words.
export function result_answer(cycle, instruction, predicted, judged) {
  const name = `Istruzione ${instruction + 1}`;
  if (judged.right)
    return `${name}: giusto.`;
  const printed = `${name}: il programma ha stampato ${number_text(judged.value)}, non ` +
                  `${number_text(predicted)}`;
  if (judged.idea === null)
    return `${printed}${made_of(cycle, instruction)}.`;
  return `${printed}. ${number_text(predicted)} ${ideas[judged.idea]}.`;
}

// Said after the answers when one of them cites a wrong idea's value.
export const computed_note = 'I valori delle idee sbagliate li calcola la pagina, in ' +
                             'aritmetica a 32 bit.';

// The button that shows the step of the cycle an answer points at.
export const see_step_text = 'Vedi il passo';

// The count of right predictions, as shown and told: "" before any.
export function score_text({ right, made }) {
  return made === 0 ? '' : `Previsioni giuste: ${count_text(right)} di ${count_text(made)}`;
}

// The record of a run's predictions, after the transcript in Copia and
// Salva: a line for each cycle predicted, with B and K, what was predicted
// and what the program printed or c read. `records`: each { run, cycle,
// b, k, results: [{ instruction, predicted, value }], reads: [{ instruction,
// call, predicted, value }] }, in order; with more than one run, each
// cycle says its run. Empty without predictions.
export function record_text(records) {
  return records.length === 0 ? '' : `\nPrevisioni\n${record_lines(records).join('\n')}\n`;
}

// The lines of record_text(), as the page shows them.
export function record_lines(records) {
  const runs = new Set(records.map((record) => record.run)).size;
  const lines = records.map((record) => {
    const where = `${runs > 1 ? `Esecuzione ${record.run}, c` : 'C'}iclo ` +
                  `${count_text(record.cycle)} (B = ${number_text(record.b)}, K = ` +
                  `${number_text(record.k)})`;
    const said = [
      ...record.results.map(({ instruction, predicted, value }) =>
        `Istruzione ${instruction + 1}: prevista ${number_text(predicted)}, stampata ` +
        `${number_text(value)}${predicted === value ? ', giusta' : ''}`),
      ...record.reads.map(({ instruction, call, predicted, value }) =>
        `lettura di c nell’Istruzione ${instruction + 1}${
          instruction === 1 ? `, ${call === 0 ? 'prima' : 'seconda'} chiamata` : ''}: ` +
        `prevista ${number_text(predicted)}, letta ${number_text(value)}` +
        `${predicted === value ? ', giusta' : ''}`),
    ];
    return `${where}: ${said.join('; ')}.`;
  });
  return lines;
}
