// What the step view derives from a cycle the program told (see
// step_recording.mjs), as numbers: the values each instruction used, the
// cells at each step, the instruction evaluated as far as a step, and the
// what-ifs, which the page computes itself in the program's 32-bit
// arithmetic (int32.mjs). The words are step_wording.mjs's.

import { first_instruction, operation, second_instruction, subtract } from './int32.mjs';

// Whether doubling `before` gave `after` only by wrapping around: 2·before
// does not fit in 32 bits.
export function wrapped(before, after) {
  return before * 2 !== after;
}

// The operations of instruction `instruction` (0 or 1) with `values` (see
// instruction_values()), in the order the program makes them: r × K for
// the first; K − 1, (K − 1) × r2 and r1 plus that for the second.
export function operations(instruction, values) {
  if (instruction === 0)
    return [operation('×', values.r, values.k)];
  const k_minus_1 = operation('-', values.k, 1);
  const product = operation('×', k_minus_1.value, values.r2);
  return [k_minus_1, product, operation('+', values.r1, product.value)];
}

// The values the program used in each instruction of `cycle`, and its
// result (null until printed): [{ r, k, result }, { r1, k, k_minus_1, r2,
// result }], each null while its values are not all known.
export function instruction_values(cycle) {
  const [first, second] = cycle.calls;
  const k = cycle.k;
  return [
    k !== null && first.length === 1 ? { r: first[0].after, k, result: cycle.results[0] } : null,
    k !== null && second.length === 2 ? {
      r1: second[0].after, k, k_minus_1: subtract(k, 1), r2: second[1].after,
      result: cycle.results[1],
    } : null,
  ];
}

// What the two instructions of `cycle` would give, in the program's 32-bit
// arithmetic: `other_order`, the second with its two calls in the other
// order (the later call's value as the addend); `no_side_effect`, both if c
// returned twice its argument without changing B (every call of an
// instruction then gives what its first call gave). Each in the shape of
// instruction_values(). Null while the cycle's values are not all known.
export function what_ifs(cycle) {
  const [first, second] = instruction_values(cycle);
  if (first === null || second === null)
    return null;
  const sum = (r1, r2) => ({ r1, k: second.k, k_minus_1: second.k_minus_1, r2,
                             result: second_instruction(r1, second.k, r2) });
  return {
    other_order: sum(second.r2, second.r1),
    no_side_effect: [{ r: first.r, k: first.k, result: first_instruction(first.r, first.k) },
                     sum(second.r1, second.r1)],
  };
}

// The cells at step `index` of `cycle`, as the program had them: number1,
// number2 and B, each { name, cell, value } (value null before it is set,
// cell null while unknown: B's is where it is first set), with `changed`
// on the one this step wrote (a call writes the cell at the address it was
// given) and `was`, its value before (null if it had none).
export function cells_at(cycle, index) {
  const b_cell = (cycle.steps.find((step) => step.kind === 'set') ??
                  cycle.steps.find((step) => step.kind === 'call'))?.cell;
  const cells = {
    number1: { name: 'number1', cell: cycle.b_cell, value: null, changed: false, was: null },
    number2: { name: 'number2', cell: cycle.k_cell, value: null, changed: false, was: null },
    B: { name: 'B', cell: b_cell ?? null, value: null, changed: false, was: null },
  };
  cycle.steps.slice(0, index + 1).forEach((step, i) => {
    let written = null;
    if (step.kind === 'reply' && step.question === 0)
      written = cells.number1;
    else if (step.kind === 'reply' && step.question === 1)
      written = cells.number2;
    else if (step.kind === 'set')
      written = cells.B;
    else if (step.kind === 'call') // the cell at the address the call was given, if one is
      written = Object.values(cells).find((cell) => cell.cell === step.cell) ?? null;
    if (written === null)
      return;
    written.was = i === index ? written.value : null;
    written.value = step.kind === 'call' ? step.after : step.value;
    written.changed = i === index;
  });
  return [cells.number1, cells.number2, cells.B];
}

// The instruction evaluated at step `index` of `cycle`, or null at a step
// outside the instructions: { instruction, calls, made, result }, where
// `calls` are the values each call of c returned, `made` how many of them
// have been made by this step (the last made is the one this step made,
// when it is a call), and `result` the value printed, at the result's step.
export function expression_at(cycle, index) {
  const step = cycle.steps[index];
  if (step.kind !== 'set' && step.kind !== 'call' && step.kind !== 'result')
    return null;
  const calls = cycle.calls[step.instruction].map((call) => call.after);
  const made = step.kind === 'call' ? step.call + 1 : step.kind === 'result' ? calls.length : 0;
  return { instruction: step.instruction, calls, made, current: step.kind === 'call',
           result: step.kind === 'result' ? step.value : null };
}
