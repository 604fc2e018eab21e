// Predictions: what a student says the program will print, or what c will
// read, before the page shows it, and the page's answer. The values are
// the program's (the cycles it reports, step_recording.mjs); the wrong
// ideas a wrong value may come of are the page's own, computed from the
// cycle's B and K in the program's arithmetic (int32.mjs) and in whole
// numbers. Every Italian text the page makes of the predictions is here;
// the questions are the page's own (page.html).

import { exact, fits, first_instruction, int32_max, int32_min, second_instruction, twice, wrap }
  from './int32.mjs';
import { computed_text, count_text, number_text } from './step_wording.mjs';

// The most digits a prediction may have: more than any value the program
// could reach without wrapping around (2^64 has 20).
export const prediction_digits = 20;

// What a student typed as a prediction: { value }, a whole number (a
// BigInt), or { error }, the page's words for why it is not one.
export function read_prediction(text) {
  const trimmed = text.trim().replace(/^\u2212/, '-');
  if (!/^[+-]?\d+$/.test(trimmed))
    return { error: 'Scrivi un numero intero, come 8 o −3.' };
  if (trimmed.replace(/^[+-]?0*/, '').length > prediction_digits)
    return { error: `Il numero è troppo lungo: scrivine uno di ${prediction_digits} cifre al ` +
                    'massimo.' };
  return { value: BigInt(trimmed) };
}

// Where a wrong idea shows in a cycle, as the answers point at it: a
// step's kind, its instruction (0 or 1) and, of a call, which call it is.
const place_of = (kind, instruction, call = 0) => ({ kind, instruction, call });

// The wrong ideas the page knows, most telling first: the key of each.
export const idea_keys = Object.freeze(['no_side_effect', 'other_order', 'stays_doubled',
                                        'no_doubling', 'no_wrap']);

// Where the program's arithmetic of instruction `instruction`, for B =
// `b` and K = `k`, first wraps around: the call whose doubling does, else
// the result.
function first_wrap(instruction, b, k) {
  const calls = instruction === 0 ? [b] : [b, twice(b)];
  const call = calls.findIndex((read) => !fits(2 * read));
  return call >= 0 ? place_of('call', instruction, call) : place_of('result', instruction);
}

// The wrong ideas a prediction of instruction `instruction` (0 or 1) may
// come of, for B = `b` and K = `k`, most telling first: each { idea,
// value, whole, place }: the int it gives in the program's arithmetic, the
// same without wrapping around (a BigInt), and the step of the cycle that
// shows it wrong. The last, no_wrap, is the program's own computation
// without wrapping around.
export function wrong_ideas(instruction, b, k) {
  const [xb, xk] = [BigInt(b), BigInt(k)];
  const idea = (key, value, whole, place) => ({ idea: key, value, whole, place });
  const no_wrap = (value, whole) => idea('no_wrap', value, whole, first_wrap(instruction, b, k));
  const [r, r2, r3] = [twice(b), twice(twice(b)), twice(twice(twice(b)))];
  const [xr, xr2, xr3] = [2n * xb, 4n * xb, 8n * xb];
  if (instruction === 0) {
    return [idea('no_doubling', first_instruction(b, k), xb * xk, place_of('call', 0)),
            no_wrap(first_instruction(r, k), exact.first_instruction(xr, xk))];
  }
  const sum = second_instruction;
  const whole_sum = (r1, r2_) => exact.second_instruction(r1, xk, r2_);
  return [
    idea('no_side_effect', sum(r, k, r), whole_sum(xr, xr), place_of('call', 1, 1)),
    idea('other_order', sum(r2, k, r), whole_sum(xr2, xr), place_of('call', 1)),
    idea('stays_doubled', sum(r2, k, r3), whole_sum(xr2, xr3), place_of('set', 1)),
    idea('no_doubling', sum(b, k, b), whole_sum(xb, xb), place_of('call', 1)),
    no_wrap(sum(r, k, r2), whole_sum(xr, xr2)),
  ];
}

// The wrong ideas that give `predicted` (a BigInt) for instruction
// `instruction` with B = `b` and K = `k`, the program having printed
// `printed`: each { idea, place }, in the order of wrong_ideas(); none when
// the prediction is right. An idea gives a value in the program's
// arithmetic or in whole numbers, as a student who also forgets the
// wrap-around would work it out.
export function ideas_for(instruction, b, k, printed, predicted) {
  if (predicted === BigInt(printed))
    return [];
  return wrong_ideas(instruction, b, k)
    .filter(({ value, whole }) => predicted === BigInt(value) || predicted === whole)
    .map(({ idea, place }) => ({ idea, place }));
}

// The page's answer to `predicted` (a BigInt), a prediction of instruction
// `instruction` of `cycle`: { right, value, ideas, place }, `value` what the
// program printed, `ideas` every wrong idea that gives `predicted` (see
// ideas_for), `place` where in the cycle to see how the program got its
// value (null when right). An idea that gives the right value is never
// the explanation.
export function judge_result(cycle, instruction, predicted) {
  const value = cycle.results[instruction];
  const ideas = ideas_for(instruction, cycle.b, cycle.k, value, predicted);
  const right = predicted === BigInt(value);
  return { right, value, ideas, place: right ? null : place_of('result', instruction) };
}

// The index in `cycle.steps` of the step at `place` (see place_of), or -1.
export function step_index(cycle, place) {
  return cycle.steps.findIndex((s) => s.kind === place.kind &&
                                      s.instruction === place.instruction &&
                                      (s.kind !== 'call' || s.call === place.call));
}

// Where the value a call of c reads comes from, in words.
const read_from = (call) => (call.call === 0 ? 'il valore che B ha appena ricevuto da number1'
  : 'il valore lasciato dalla prima chiamata');

// Of a call of c, the page's answer to `predicted` (a BigInt), the value
// the student says it reads: { right, value, text }, the value it read,
// and the words. A wrong answer does not give the value away: the student
// may try again, or ask to see it.
export function judge_read(cycle, call, predicted) {
  const value = call.before;
  if (predicted === BigInt(value)) {
    return { right: true, value,
             text: `Giusto: c legge ${number_text(value)}, ${read_from(call)}.` };
  }
  const again = 'Riprova, o premi «Mostra».';
  if (call.call > 0)
    return { right: false, value, text: `No: la prima chiamata ha già raddoppiato B. ${again}` };
  const text = predicted === 2n * BigInt(value)
    ? `No: B è stato appena rimesso al valore inserito, e c non l’ha ancora raddoppiato. ${again}`
    : `No: c legge il valore che B ha appena ricevuto da number1. ${again}`;
  return { right: false, value, text };
}

// Of a read shown, after a wrong answer or none: the value, in words.
export function read_shown_text(cycle, call) {
  return `c legge ${number_text(call.before)}, ${read_from(call)}.`;
}

// Why a wrong idea is wrong, after "N sarebbe il risultato". Of no_wrap,
// given the printed value.
const ideas = Object.freeze({
  no_side_effect: () => 'se c non cambiasse B: invece c raddoppia B, e la seconda chiamata ' +
                        'legge il B già raddoppiato dalla prima',
  other_order: () => 'se il programma facesse prima la chiamata di destra: invece le fa da ' +
                     'sinistra a destra',
  stays_doubled: () => 'se B restasse raddoppiato dall’Istruzione 1: invece ogni istruzione ' +
                       'riparte dal B inserito (B = number1)',
  no_doubling: () => 'se c restituisse B senza raddoppiarlo: invece c restituisce il doppio di B',
  no_wrap: (printed) => 'se il programma calcolasse con interi senza limiti: invece calcola ' +
                        'con interi a 32 bit, e il valore esatto vi diventa ' +
                        number_text(printed),
});

// Each wrong idea in a few words, as the class summary names it.
export const idea_names = Object.freeze({
  no_side_effect: 'c non cambia B',
  other_order: 'prima la chiamata di destra',
  stays_doubled: 'B resta raddoppiato',
  no_doubling: 'c non raddoppia',
  no_wrap: 'niente riduzione a 32 bit',
});

// The page's answer to a prediction of instruction `instruction` (0 or 1)
// of `cycle`, `judged` by judge_result(), in lines: each { text, said,
// place }: for the eye, for the ear (symbols in words), and the step the
// line points at, or null. First the verdict, with what the program
// computed; then each wrong idea that gives the value predicted; then, of a
// value an int cannot hold, what it would become.
export function result_answer(cycle, instruction, predicted, judged) {
  const name = `Istruzione ${instruction + 1}`;
  const computed = computed_text(cycle, instruction);
  const computed_said = computed_text(cycle, instruction, true);
  const how = (said) => (said === '' ? '' : ` ${said[0].toUpperCase()}${said.slice(1)}.`);
  if (judged.right) {
    const right = `${name}: previsione giusta, ${number_text(judged.value)}.`;
    return [{ text: `${right}${how(computed)}`, said: `${right}${how(computed_said)}`,
              place: null }];
  }
  const printed = `${name}: il programma ha stampato ${number_text(judged.value)}, non ` +
                  `${number_text(predicted)}.`;
  const lines = [{ text: `${printed}${how(computed)}`, said: `${printed}${how(computed_said)}`,
                   place: judged.place }];
  judged.ideas.forEach(({ idea, place }, i) => {
    const text = `${i === 0 ? '' : 'Oppure: '}${number_text(predicted)} sarebbe il risultato ` +
                 `${ideas[idea](judged.value)}.`;
    lines.push({ text, said: text, place });
  });
  if (!fits(predicted) && !judged.ideas.some(({ idea }) => idea === 'no_wrap')) {
    const text = `Il programma calcola con interi a 32 bit, da ${number_text(int32_min)} a ` +
                 `${int32_max}: ${number_text(predicted)} vi diventerebbe ` +
                 `${number_text(wrap(predicted))}.`;
    lines.push({ text, said: text, place: null });
  }
  return lines;
}

// Said after the answers when one of them cites a wrong idea's value.
export const computed_note = 'I valori delle idee sbagliate li calcola la pagina, con ' +
                             'l’aritmetica a 32 bit del programma.';

// The control that shows the step of the cycle an answer points at.
export const see_step_text = 'Vedi il passo';

// The count of right predictions, as shown and told: "" before any.
export function score_text({ right, made }) {
  return made === 0 ? '' : `Previsioni giuste: ${count_text(right)} su ${count_text(made)}`;
}
