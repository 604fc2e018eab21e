// The log of steps that the program keeps in its memory for the page: the
// one description of its layout. The page reads the log by it
// (page_console.mjs, step_recording.mjs); the WebAssembly build writes from
// it the header the program writes the log by (build/step_log_header.mjs
// makes step_log.hpp), so that the two cannot disagree.
//
// The log is 32-bit integers: a header, then room for `capacity` steps of
// `step_size` numbers each, in the order the program made them. A step is
// its kind's number, then the kind's fields in the order listed below;
// numbers a kind does not use are zero. The program tells the page where
// the log is as it starts (the function "log" of the import module
// "raddoppio"), and that it is full (the function "full"), after which it
// starts again empty; the page reads the steps logged and sets the count
// to 0.

// Steps the log holds.
export const capacity = 4096;

// The header's fields, in order: the steps logged and not yet read, and
// the log's own capacity and step size, by which the page checks that the
// program lays its log out as this file says.
export const header_fields = Object.freeze(['count', 'capacity', 'step_size']);

// The kinds of step: each one's number and fields. An address is one in
// the program's memory; `unread` is how many bytes of input the program
// had read and not yet consumed when it stored or refused the reply, from
// which the page finds where in the input the reply ended.
export const kinds = Object.freeze({
  asking: { number: 1, fields: ['question'] }, // a question is about to be asked
  stored: { number: 2, fields: ['cell', 'value', 'unread'] }, // a reply read into a cell
  refused: { number: 3, fields: ['unread'] }, // a reply that is no integer; asked again
  set: { number: 4, fields: ['cell', 'value'] }, // B set from the value entered for it
  doubled: { number: 5, fields: ['cell', 'before', 'after'] }, // c read and wrote B
  printed: { number: 6, fields: ['instruction', 'value'] }, // a result printed (1 or 2)
});

// The questions, as a step of kind `asking` numbers them.
export const questions = Object.freeze({ B: 0, K: 1, go_on: 2 });

// Numbers a step: its kind, and the most fields a kind has.
export const step_size = 1 + Math.max(...Object.values(kinds).map(({ fields }) => fields.length));

// Where field `name` of kind `kind` is in a step.
export function field(kind, name) {
  const at = kinds[kind].fields.indexOf(name);
  if (at < 0)
    throw new Error(`a step of kind ${kind} has no field ${name}`);
  return 1 + at;
}
