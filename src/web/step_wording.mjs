// Every Italian text of the step view: each step in a sentence for the eye
// and in one for the ear (symbols said in words), the instructions and the
// what-ifs written out, the titles, counts and notes. The numbers come from
// the cycles the program told (step_recording.mjs) and what the page
// derives from them (step_derived.mjs).

import { expression_at, instruction_values, operations, wrapped, what_ifs }
  from './step_derived.mjs';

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
const question_spoken = ['B', 'K', 'Continuo'];
const ordinals = ['prima', 'seconda', 'terza', 'quarta'];

// A refused reply as the page shows it, in «»: its first bytes only, with
// its length, when it is longer.
function refused_text({ text, cut, length }) {
  return cut ? `«${text}…» (${count_text(length)} caratteri)` : `«${text}»`;
}

// Whether a refused reply starts as a number: it is refused only when the
// number does not fit, since were it to fit, what follows it would be
// left for the next reply.
function starts_as_number({ text }) {
  return /^[+-]?\d/.test(text);
}

// Why a reply was refused.
function refusal_reason(refusal) {
  if (starts_as_number(refusal))
    return `${refused_text(refusal)} non è compreso tra ${minus}2147483648 e 2147483647`;
  return `${refused_text(refusal)} non è un numero intero`;
}

// The same, said: the reply without the page's marks, then why.
function refusal_reason_spoken(refusal) {
  const reply = refusal.cut
    ? `${refusal.text}, e così via per ${count_text(refusal.length)} caratteri,` : refusal.text;
  if (starts_as_number(refusal))
    return `${reply} non è compreso tra meno 2147483648 e 2147483647`;
  return `${reply} non è un numero intero`;
}

// What the page says beside the reply field of a reply refused, { text,
// cut, length } as the recorder gives it.
export function refusal_note(refusal) {
  return `${refusal_reason(refusal)}: la domanda si ripete.`;
}

// What a screen reader is told, before the next prompt, of the `count`
// replies refused since the last, of which `last` are the last few.
export function refusals_spoken(last, count) {
  const said = last.map((refusal) =>
    `Risposta rifiutata: ${refusal_reason_spoken(refusal)}; la domanda si ripete.`);
  // More than the last few: those are three, all the page keeps.
  if (count > last.length)
    said.unshift(`Il programma ha rifiutato ${count_text(count)} risposte; ecco le ultime tre.`);
  return said;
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
function values_spoken(instruction, values) {
  return instruction === 0 ? product_spoken(values) : sum_spoken(values);
}

// What a value that does not fit becomes, after its exact value.
const does_not_fit = 'che non sta in un intero a 32 bit';
// Said, shorter, of a value that the 32-bit arithmetic reduced.
export const reduced = 'ridotto a 32 bit';

// Whether any operation of instruction `instruction` with `values` wraps
// around.
function wraps(instruction, values) {
  return operations(instruction, values).some((op) => op.wrapped);
}

// Said after the value of instruction `instruction` with `values`, when
// its arithmetic wrapped around: in the last operation, or before it.
function reduced_note(instruction, values) {
  const ops = operations(instruction, values);
  if (ops.at(-1).wrapped)
    return ` (${reduced})`;
  return ops.some((op) => op.wrapped) ? ' (con valori intermedi ridotti a 32 bit)' : '';
}

// Instruction `instruction` with `values` computed, as far as its value:
// "2 + 3 × 4 = 14" when nothing wraps around; else each operation in
// turn, and of each that wraps its exact value and what it becomes.
function arithmetic_text(instruction, values) {
  if (!wraps(instruction, values))
    return `${values_text(instruction, values)} = ${number_text(values.result)}`;
  const shown = (op) => (op.op === '-' ? `K ${minus} 1 = ${number_text(op.left)} ${minus} 1`
    : `${op.op === '×' && instruction === 1 ? operand(op.left) : number_text(op.left)} ` +
      `${op.op} ${operand(op.right)}`);
  return operations(instruction, values).filter((op) => op.op !== '-' || op.wrapped)
    .map((op) => `${shown(op)} = ${number_text(op.exact)}` +
                 (op.wrapped ? `, ${does_not_fit}: diventa ${number_text(op.value)}` : ''))
    .join('; ');
}

// The same, said.
function arithmetic_spoken(instruction, values) {
  const said_op = { '+': 'più', '-': 'meno', '×': 'per' };
  if (!wraps(instruction, values))
    return `${values_spoken(instruction, values)} fa ${spoken(values.result)}`;
  return operations(instruction, values).filter((op) => op.op !== '-' || op.wrapped)
    .map((op) => `${op.op === '-' ? 'K meno 1, cioè ' : ''}${spoken(op.left)} ${said_op[op.op]} ` +
                 `${spoken(op.right)} fa ${spoken(op.exact)}` +
                 (op.wrapped ? `, ${does_not_fit}: diventa ${spoken(op.value)}` : ''))
    .join('; ');
}

// What instruction `instruction` of `cycle` computed, in a clause: what
// each call of c returned (of one that wrapped around, its exact value
// first), then the arithmetic (see arithmetic_text): "la chiamata c(&B) dà
// 2: 2 × 4 = 8", "la prima chiamata di c(&B) dà 2, la seconda 4: 2 + 3 × 4
// = 14". For the ear with `spoken_form`.
// '' while the instruction's values are not all known.
export function computed_text(cycle, instruction, spoken_form = false) {
  const values = instruction_values(cycle)[instruction];
  if (values === null)
    return '';
  const say = spoken_form ? spoken : number_text;
  const returned = (call) => (wrapped(call.before, call.after)
    ? `${say(call.after)} (${say(call.before * 2)} ${reduced})` : say(call.after));
  const name = spoken_form ? 'c con l’indirizzo di B' : code.call;
  const calls = cycle.calls[instruction];
  const said = instruction === 0
    ? `la chiamata ${spoken_form ? 'di ' : ''}${name} dà ${returned(calls[0])}`
    : `la prima chiamata di ${name} dà ${returned(calls[0])}, la seconda ${returned(calls[1])}`;
  const arithmetic = spoken_form ? arithmetic_spoken(instruction, values)
    : arithmetic_text(instruction, values);
  return `${said}: ${arithmetic}`;
}

// The instructions of `cycle` written out: [first, second], each { code,
// values, result, note } (`result` null until printed; `note`, after it,
// says that the arithmetic wrapped around, or is ''), or null while its
// values are not all known. With `kept_back`, while a value is to be
// predicted, the code alone.
export function instruction_lines(cycle, kept_back = false) {
  return instruction_values(cycle).map((values, i) => (values === null ? null : {
    code: i === 0 ? code.first : code.second,
    values: kept_back ? kept_back_values : `= ${values_text(i, values)}`,
    result: values.result === null || kept_back ? null : `= ${number_text(values.result)}`,
    note: values.result === null || kept_back ? '' : reduced_note(i, values).trim(),
  }));
}

// In place of values kept back until the student has answered.
const kept_back_values = '(i valori, dopo la risposta)';

// Whether each result of `cycle` comes of a value that wrapped around: a
// call of its instruction, or its arithmetic. [first, second].
export function results_wrapped(cycle) {
  return instruction_values(cycle).map((values, i) =>
    cycle.calls[i].some((call) => wrapped(call.before, call.after)) ||
    (values !== null && wraps(i, values)));
}

// The what-ifs of `cycle` in two sentences, or null while they cannot be
// computed; with `kept_back`, while a value is to be predicted, a line
// that says they come after the answer.
export function what_if_lines(cycle, kept_back = false) {
  const ifs = what_ifs(cycle);
  if (ifs === null)
    return null;
  if (kept_back)
    return ['Dopo la risposta.'];
  const [first, second] = ifs.no_side_effect;
  return [
    'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine (prima quella a ' +
    `destra): ${arithmetic_text(1, ifs.other_order)}.`,
    `Se c restituisse il doppio senza cambiare B: Istruzione 1 = ${arithmetic_text(0, first)}; ` +
    `Istruzione 2 = ${arithmetic_text(1, second)}.`,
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

// Of the call of c at step `index` of `cycle`, whose read the student is
// asked to predict, without what it read or wrote: the step for the eye,
// or, `spoken`, for the ear; and what a screen reader is told as the step
// is reached.
export function call_question_text(cycle, index, spoken = false) {
  const step = cycle.steps[index];
  const call = call_name(cycle, step, spoken ? 'c con l’indirizzo di B' : code.call);
  return `Istruzione ${step.instruction + 1}, ${call}: che valore legge da B` +
         `${spoken ? '' : ` (${address_text(step.cell)})`}?`;
}

export function call_question_told(cycle, index) {
  const question = call_question_text(cycle, index, true);
  return `${position_text(index, cycle.steps.length)}: ${question[0].toLowerCase()}` +
         `${question.slice(1)}`;
}

// Step `index` of `cycle` while a value before it is to be predicted: of
// a call or a result, what it is without its values; of another step, the
// step (for the ear, with `spoken_form`).
export function kept_back_text(cycle, index, spoken_form = false) {
  const step = cycle.steps[index];
  if (step.kind === 'call') {
    const name = call_name(cycle, step, spoken_form ? 'c con l’indirizzo di B' : code.call);
    return `Istruzione ${step.instruction + 1}, ${name}: dopo la risposta.`;
  }
  if (step.kind === 'result')
    return `Istruzione ${step.instruction + 1}: il risultato, dopo la risposta.`;
  return spoken_form ? step_speech(cycle, index) : step_text(cycle, index);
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
    if (values === null || values.result !== step.value)
      return `${instruction}: ${number_text(step.value)} (stampato).`;
    return `${instruction}: ${arithmetic_text(step.instruction, values)} (stampato).`;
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
    return `Risposta rifiutata: ${refusal_reason_spoken(step)}; la domanda su ` +
           `${question_spoken[step.question]} si ripete.`;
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
    if (values === null || values.result !== step.value)
      return `${instruction}: ${spoken(step.value)}, stampato.`;
    return `${instruction}: ${arithmetic_spoken(step.instruction, values)}, stampato.`;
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

export function cycle_title(cycle) {
  const value = (v) => (v === null ? '?' : number_text(v));
  return `Ciclo ${cycle.number}: B = ${value(cycle.b)}, K = ${value(cycle.k)}` +
         (cycle.finished ? '' : ' (in corso)');
}

// The instruction evaluated at step `index` of `cycle`, as parts of text
// ({ text, kind }) from its label to its result: the call of c made at
// this step, of kind 'mark', with the value it returned; each call made
// before it replaced by its value; code not yet evaluated of kind 'code';
// and at the result, the value; the rest of kind 'text'. Null at a step
// outside the instructions.
export function expression_parts(cycle, index) {
  const at = expression_at(cycle, index);
  if (at === null)
    return null;
  const text = (shown) => ({ text: shown, kind: 'text' });
  const code_part = (shown) => ({ text: shown, kind: 'code' });
  const call = (i) => {
    if (i < at.made - 1 || (i === at.made - 1 && !at.current))
      return text(operand(at.calls[i]));
    if (i === at.made - 1)
      return { text: `${code.call} → ${number_text(at.calls[i])}`, kind: 'mark' };
    return code_part(code.call);
  };
  const parts = at.instruction === 0
    ? [call(0), text(' * '), code_part('K')]
    : [call(0), text(' + '), code_part(code.factor), text(' * '), call(1)];
  // The call made at this step, when its doubling wrapped around.
  const made = cycle.steps[index];
  if (made.kind === 'call' && wrapped(made.before, made.after))
    parts.splice(made.call === 0 ? 1 : parts.length, 0, text(` (${reduced})`));
  if (at.result !== null) {
    const values = instruction_values(cycle)[at.instruction];
    const note = values === null || values.result !== at.result ? ''
      : reduced_note(at.instruction, values);
    parts.push(text(` = ${number_text(at.result)}${note}`));
  }
  return [text(`Istruzione ${at.instruction + 1}: `), ...parts];
}

// The count after the view's summary: the cycles begun, and whether the
// last is under way.
export function count_label(count, last_finished) {
  if (count === 0)
    return '';
  if (count === 1)
    return last_finished === 1 ? ' (1 ciclo)' : ' (1 ciclo, in corso)';
  const cycles = `${count_text(count)} cicli`;
  return last_finished === count ? ` (${cycles})` : ` (${cycles}, l’ultimo in corso)`;
}

// A step's mark among the marks of its cycle: the reply's question, a
// cross for a refusal, = for B set, c for a call, the instruction's number
// for its result.
export function mark_text(step) {
  switch (step.kind) {
  case 'refused': return '✗';
  case 'reply': return ['B', 'K', 'C'][step.question];
  case 'set': return '=';
  case 'call': return 'c';
  default: return `${step.instruction + 1}`;
  }
}

// The note under the table: which cycles it keeps, when earlier ones were
// dropped, and which it shows, when it shows a page of them.
export function table_note(kept, left_out, page) {
  const parts = [];
  if (left_out > 0 && kept.length > 0) {
    const [first, last] = [kept[0].number, kept.at(-1).number];
    parts.push(kept.length === 1
      ? `Resta solo l’ultimo ciclo, ${with_article(last, ['il ', 'l’'])}; `
      : `Restano gli ultimi ${count_text(kept.length)} cicli, ${from_to(first, last)}; `);
    parts[0] += left_out === 1 ? 'il ciclo precedente non è più mostrato.'
      : `${with_article(left_out, ['i ', 'gli '])} cicli precedenti non sono più mostrati.`;
  }
  if (page !== null)
    parts.push(`La tabella mostra i cicli ${from_to(page[0], page[1])}.`);
  return parts.join(' ');
}

// The note under the table of cycles when it marks a result that wrapped
// around.
export const wrapped_note = '* Il valore esatto non sta in un intero a 32 bit: il programma ' +
                            'stampa quello ridotto a 32 bit.';

// Said of the refusals of a cycle that were not kept.
export function left_out_note(left_out) {
  return left_out === 1 ? 'Un’altra risposta rifiutata non è mostrata.'
    : `Altre ${count_text(left_out)} risposte rifiutate non sono mostrate.`;
}

// Said, in one line, when the view stops on an error of the page.
export const stopped_note =
  'Passo per passo si è fermato per un errore della pagina; il dialogo continua.';

// The picture of memory at a step (step_picture.mjs) in words, its name
// for a screen reader: each cell with its address and its value, and the
// value the step replaced; whether c runs, and if so what its parameter
// holds and what c read and wrote there.
export function picture_label({ cells, call, refusal }) {
  const cell_said = (cell) => {
    const where = cell.address === null ? '' : `, all’indirizzo ${address_text(cell.address)}`;
    if (cell.hidden)
      return `${cell.name}${where}, il cui valore è da prevedere`;
    if (cell.value === null)
      return `${cell.name}${where}, non ancora scritto in questo ciclo`;
    return `${cell.name}${where}, vale ${spoken(cell.value)}` +
           (cell.wrapped ? `, ${reduced}` : '') +
           (cell.was === null ? '' : `; prima valeva ${spoken(cell.was)}`);
  };
  const said = [`Variabili globali: ${cells.map(cell_said).join('; ')}.`];
  if (call === null) {
    said.push('c non è in esecuzione.');
  } else {
    const target = cells[call.target]?.name;
    said.push(`c è in esecuzione: il suo parametro x vale ${address_text(call.holds)}` +
              (target === undefined ? '' : `, l’indirizzo di ${target}`) +
              (call.read === null ? '.'
                : `; c vi legge ${spoken(call.read)} e vi scrive ${spoken(call.wrote)}.`));
  }
  if (refusal !== null)
    said.push('Risposta rifiutata: nessuna cella cambia.');
  return said.join(' ');
}
