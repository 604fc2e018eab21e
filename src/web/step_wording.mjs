// Every Italian text of the step view: each step in a sentence for the eye
// and in one for the ear (symbols said in words), the instructions and the
// what-ifs written out, the titles, counts and notes. The numbers come from
// the cycles the program told (step_recording.mjs) and what the page
// derives from them (step_derived.mjs).

import { expression_at, instruction_values, wrapped, what_ifs } from './step_derived.mjs';

const minus = '\u2212'; // −, as in the explanation
const times = '\u00d7'; // ×

// A number as the page writes it: with the minus sign of the explanation.
export function number_text(value) {
  return value < 0 ? `${minus}${-value}` : `${value}`;
}

// A number inside a sum or a product: a negative one in brackets.
function operand(value) {
  return value < 0 ? `(${number_text(value)})` : number_text(value);
}

// A number said aloud.
function spoken(value) {
  return value < 0 ? `meno ${-value}` : `${value}`;
}

// A count, with the thousands marked as Italian marks them: 1.000.
export function count_text(count) {
  return `${count}`.replace(/\B(?=(\d{3})+$)/g, '.');
}

// Whether the number `count` is said with a vowel first in Italian: uno,
// otto, undici, ottanta…, un milione…, but mille.
function said_with_vowel(count) {
  const digits = `${count}`;
  const groups = Math.ceil(digits.length / 3);
  const leading = digits.slice(0, digits.length - (groups - 1) * 3);
  return leading.startsWith('8') || leading === '11' || (leading === '1' && groups !== 2);
}

// `count` with the article or preposition before it in its two forms, as
// `before` is [before a consonant, before a vowel]: "dal 2", "dall’8".
function with_article(count, [consonant, vowel]) {
  return `${said_with_vowel(count) ? vowel : consonant}${count_text(count)}`;
}
const from_to = (first, last) =>
  `${with_article(first, ['dal ', 'dall’'])} ${with_article(last, ['al ', 'all’'])}`;

// The cell's address as C prints a pointer: "0x" and hexadecimal digits.
export function address_text(cell) {
  return `0x${cell.toString(16)}`;
}

// What the page says of the address, once, where it first shows.
export function address_note(cell) {
  return `${address_text(cell)} è l’indirizzo di B nella memoria del programma: lo stesso in ` +
         'ogni ciclo.';
}

// The instructions' code as the explanation writes it: C.
export const code = Object.freeze({ call: 'c(&B)', first: 'c(&B) * K',
                                    second: 'c(&B) + (K - 1) * c(&B)', factor: '(K - 1)' });

const question_names = ['B', 'K', '«Continuo»'];
const ordinals = ['prima', 'seconda', 'terza', 'quarta'];

// Why a reply was refused. A reply that starts as a number is refused only
// when the number does not fit: were it to fit, what follows it would be
// left for the next reply.
function refusal_reason({ text, cut }) {
  const shown = `«${text}${cut ? '…' : ''}»`;
  if (/^[+-]?\d/.test(text))
    return `${shown} non è compreso tra ${minus}2147483648 e 2147483647`;
  return `${shown} non è un numero intero`;
}

// What the page says beside the reply field of a reply refused, { text,
// cut } as the recorder tells it.
export function refusal_note(refusal) {
  return `${refusal_reason(refusal)}: la domanda si ripete.`;
}

// The sum `r1 + (K − 1) × r2` with its values, and the product `r × K`.
function sum_text({ r1, k_minus_1, r2 }) {
  return `${number_text(r1)} + ${operand(k_minus_1)} ${times} ${operand(r2)}`;
}
function product_text({ r, k }) {
  return `${number_text(r)} ${times} ${operand(k)}`;
}
function values_text(instruction, values) {
  return instruction === 0 ? product_text(values) : sum_text(values);
}

// The same, said.
function sum_spoken({ r1, k_minus_1, r2 }) {
  return `${spoken(r1)} più ${spoken(k_minus_1)} per ${spoken(r2)}`;
}
function product_spoken({ r, k }) {
  return `${spoken(r)} per ${spoken(k)}`;
}

// The instructions of `cycle` written out: [first, second], each { code,
// values, result } (`result` null until printed), or null while its values
// are not all known.
export function instruction_lines(cycle) {
  return instruction_values(cycle).map((values, i) => (values === null ? null : {
    code: i === 0 ? code.first : code.second,
    values: `= ${values_text(i, values)}`,
    result: values.result === null ? null : `= ${number_text(values.result)}`,
  }));
}

// The what-ifs of `cycle` in two sentences, or null while they cannot be
// computed.
export function what_if_lines(cycle) {
  const ifs = what_ifs(cycle);
  if (ifs === null)
    return null;
  const [first, second] = ifs.no_side_effect;
  return [
    'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine (prima quella a ' +
    `destra): ${sum_text(ifs.other_order)} = ${number_text(ifs.other_order.result)}.`,
    `Se c restituisse il doppio senza cambiare B: Istruzione 1 = ${product_text(first)} = ` +
    `${number_text(first.result)}; Istruzione 2 = ${sum_text(second)} = ` +
    `${number_text(second.result)}.`,
  ];
}

// Of a call of c, which it is: "c(&B)" alone in its instruction, else the
// first, the second… ("prima chiamata di c(&B)").
function call_name(cycle, step, name) {
  if (cycle.calls[step.instruction].length === 1)
    return name;
  return `${ordinals[step.call] ?? `${step.call + 1}ª`} chiamata di ${name}`;
}

// Of a call, the value it found: the one the call before left, if so.
function left_by_earlier(cycle, step) {
  const earlier = step.call > 0 ? cycle.calls[step.instruction][step.call - 1] : null;
  if (earlier === null || earlier.after !== step.before)
    return '';
  return `, il valore lasciato dalla ${ordinals[step.call - 1] ?? 'precedente'} chiamata`;
}

// Step `index` of `cycle` in a sentence, for the eye.
export function step_text(cycle, index) {
  const step = cycle.steps[index];
  const instruction = `Istruzione ${step.instruction + 1}`;
  switch (step.kind) {
  case 'refused':
    return `Risposta rifiutata: ${refusal_reason(step)}, la domanda su ` +
           `${question_names[step.question]} si ripete.`;
  case 'reply':
    return reply_sentence(step, number_text(step.value), '=');
  case 'set':
    return step.instruction === 0
      ? `${instruction}: B = number1, quindi B vale ${number_text(step.value)}.`
      : `${instruction}: B = number1, quindi B torna a ${number_text(step.value)}.`;
  case 'call': {
    const start = `${instruction}, ${call_name(cycle, step, code.call)}: legge ` +
                  `${number_text(step.before)} da B (${address_text(step.cell)})` +
                  left_by_earlier(cycle, step);
    if (!wrapped(step.before, step.after)) {
      return `${start}, vi scrive ${number_text(step.after)} e restituisce ` +
             `${number_text(step.after)}.`;
    }
    return `${start}; ${number_text(step.before)} + ${operand(step.before)} = ` +
           `${number_text(step.before * 2)}, che non sta in un intero a 32 bit: B diventa ` +
           `${number_text(step.after)}, e c restituisce ${number_text(step.after)}.`;
  }
  default: {
    const values = instruction_values(cycle)[step.instruction];
    const shown = values === null ? '' : `${values_text(step.instruction, values)} = `;
    return `${instruction}: ${shown}${number_text(step.value)} (stampato).`;
  }
  }
}

// A reply stored, with its value as `value` and "equals" as `is`.
function reply_sentence(step, value, is) {
  if (step.question === 0)
    return `Letta la risposta per B: number1 ${is} ${value}.`;
  if (step.question === 1)
    return `Letta la risposta per K: number2 ${is} ${value}.`;
  return step.value === 1 ? 'Letta la risposta 1 a «Continuo»: un altro ciclo.'
    : `Letta la risposta ${value} a «Continuo»: il programma termina.`;
}

// Step `index` of `cycle` in a sentence for the ear: what the eye reads as
// symbols said in words, and no address.
export function step_speech(cycle, index) {
  const step = cycle.steps[index];
  const instruction = `Istruzione ${step.instruction + 1}`;
  const call = 'c con l’indirizzo di B';
  switch (step.kind) {
  case 'refused':
    return step_text(cycle, index);
  case 'reply':
    return reply_sentence(step, spoken(step.value), 'vale');
  case 'set':
    return step.instruction === 0
      ? `${instruction}: B prende il valore di number1, cioè ${spoken(step.value)}.`
      : `${instruction}: B torna al valore di number1, cioè ${spoken(step.value)}.`;
  case 'call': {
    const start = `${instruction}, ${call_name(cycle, step, call)}: legge ` +
                  `${spoken(step.before)} da B${left_by_earlier(cycle, step)}`;
    if (!wrapped(step.before, step.after))
      return `${start}, vi scrive ${spoken(step.after)} e restituisce ${spoken(step.after)}.`;
    return `${start}; ${spoken(step.before)} più ${spoken(step.before)} fa ` +
           `${spoken(step.before * 2)}, che non sta in un intero a 32 bit: B diventa ` +
           `${spoken(step.after)}, e c restituisce ${spoken(step.after)}.`;
  }
  default: {
    const values = instruction_values(cycle)[step.instruction];
    const said = values === null ? ''
      : `${step.instruction === 0 ? product_spoken(values) : sum_spoken(values)} fa `;
    return `${instruction}: ${said}${spoken(step.value)}, stampato.`;
  }
  }
}

// Where step `index` of `count` is; the last says so.
export function position_text(index, count) {
  return index === count - 1 ? `Passo ${index + 1} di ${count}, l’ultimo del ciclo`
    : `Passo ${index + 1} di ${count}`;
}

// What a screen reader is told of step `index` of `cycle`, in one sentence;
// with the cycle first, with `with_cycle`.
export function step_told(cycle, index, with_cycle = false) {
  // One sentence: where the step is, and what it did.
  const said = step_speech(cycle, index);
  const step = `${position_text(index, cycle.steps.length)}: ${said[0].toLowerCase()}` +
               said.slice(1);
  if (!with_cycle)
    return step;
  const value = (v) => (v === null ? 'non ancora letto' : spoken(v));
  return `Ciclo ${cycle.number}${cycle.finished ? '' : ', in corso'}: B vale ${value(cycle.b)}, ` +
         `K vale ${value(cycle.k)}. ${step}`;
}

// The caption of the cells at step `index` of `count`.
export function cells_caption(index, count) {
  return `Le celle al ${position_text(index, count).replace('Passo', 'passo')}`;
}

export function cycle_title(cycle) {
  const value = (v) => (v === null ? '?' : number_text(v));
  return `Ciclo ${cycle.number}: B = ${value(cycle.b)}, K = ${value(cycle.k)}` +
         (cycle.finished ? '' : ' (in corso)');
}

// The instruction evaluated at step `index` of `cycle`, as parts of text
// ({ text, current, code }) from its label to its result: the call of c
// made at this step, marked as current, with the value it returned; each
// call made before it replaced by its value; and at the result, the value.
// Null at a step outside the instructions.
export function expression_parts(cycle, index) {
  const at = expression_at(cycle, index);
  if (at === null)
    return null;
  const call = (i) => {
    if (i < at.made - 1 || (i === at.made - 1 && !at.current))
      return { text: operand(at.calls[i]), current: false, code: false };
    if (i === at.made - 1)
      return { text: `${code.call} → ${number_text(at.calls[i])}`, current: true, code: false };
    return { text: code.call, current: false, code: true };
  };
  const plain = (text) => ({ text, current: false, code: false });
  const parts = at.instruction === 0
    ? [call(0), plain(' * '), { text: 'K', current: false, code: true }]
    : [call(0), plain(' + '), { text: code.factor, current: false, code: true }, plain(' * '),
       call(1)];
  if (at.result !== null)
    parts.push(plain(` = ${number_text(at.result)}`));
  return [plain(`Istruzione ${at.instruction + 1}: `), ...parts];
}

// The count after the view's summary: the cycles begun, and whether the
// last is under way.
export function count_label(count, last_finished) {
  if (count === 0)
    return '';
  const cycles = count === 1 ? '1 ciclo' : `${count_text(count)} cicli`;
  return last_finished === count ? ` (${cycles})` : ` (${cycles}, l’ultimo in corso)`;
}

// The note under the table: which cycles it keeps, when earlier ones were
// dropped, and which it shows, when it shows a page of them.
export function table_note(kept, left_out, page) {
  const parts = [];
  if (left_out > 0 && kept.length > 0) {
    const [first, last] = [kept[0].number, kept.at(-1).number];
    parts.push(kept.length === 1
      ? `È tenuto solo l’ultimo ciclo, ${with_article(last, ['il ', 'l’'])}; `
      : `Sono tenuti gli ultimi ${count_text(kept.length)} cicli, ${from_to(first, last)}; `);
    parts[0] += left_out === 1 ? 'il ciclo prima non è più mostrato.'
      : `${with_article(left_out, ['i ', 'gli '])} cicli prima non sono più mostrati.`;
  }
  if (page !== null)
    parts.push(`La tabella mostra i cicli ${from_to(page[0], page[1])}.`);
  return parts.join(' ');
}

// Said of the refusals of a cycle that were not kept.
export function left_out_note(left_out) {
  return left_out === 1 ? 'Un’altra risposta rifiutata non è mostrata.'
    : `Altre ${count_text(left_out)} risposte rifiutate non sono mostrate.`;
}

// Said, in one line, when the view stops on an error of the page.
export const stopped_note =
  'Passo per passo si è fermato per un errore della pagina; il dialogo continua.';
