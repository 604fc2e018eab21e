// What the picture of memory shows at a step of a cycle (see
// picture_view.mjs, which draws it): the program's cells number1, number2
// and B with their addresses and values as the program reported them at
// the step, and while c runs, its parameter holding the address the call
// reported, pointing at the cell at that address. Nothing is computed: the
// values are those of step_derived.mjs's cells_at(), the address in the
// parameter that of the call.

import { cells_at, wrapped } from './step_derived.mjs';

// The picture at step `index` of `cycle`: { cells, call, refusal }.
// `cells`: number1, number2 and B, each { name, address, value, was,
// changed, read, wrapped }: `address` and `value` null while unknown,
// `was` the value this step replaced (null if none, or the same), `read`
// whether c read the cell at this step, `wrapped` whether the value it
// wrote is its doubling reduced to 32 bits. `call`: while c runs (at a
// step that calls it), { parameter, holds, target, read, wrote }: its
// parameter's name, the address it holds, the cell at that address (its
// index in `cells`, or -1), and the values c read there and wrote;
// otherwise null. `refusal`: at a step that refused a reply, the reply
// ({ text, cut, length }); otherwise null.
export function picture_at(cycle, index) {
  const step = cycle.steps[index];
  const calling = step.kind === 'call';
  const cells = cells_at(cycle, index).map(({ name, cell, value, was, changed }) => {
    const read = calling && cell === step.cell;
    return { name, address: cell, value, was: changed && was !== value ? was : null, changed,
             read, wrapped: read && wrapped(step.before, step.after) };
  });
  const call = !calling ? null : {
    parameter: 'x', holds: step.cell, target: cells.findIndex((cell) => cell.address === step.cell),
    read: step.before, wrote: step.after,
  };
  const refusal = step.kind !== 'refused' ? null
    : { text: step.text, cut: step.cut, length: step.length };
  return { cells, call, refusal };
}

// `picture` at a call whose read the student is asked to predict: the cell
// c reads, `hidden`, shows neither its value nor the value it had, and the
// call neither what it read nor what it wrote (null).
export function hide_read(picture) {
  return {
    ...picture,
    cells: picture.cells.map((cell) => (!cell.read ? cell
      : { ...cell, value: null, was: null, wrapped: false, hidden: true })),
    call: picture.call === null ? null : { ...picture.call, read: null, wrote: null },
  };
}
