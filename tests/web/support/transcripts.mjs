// What the page's transcript must be: the program's output through a pipe
// for the same replies, with each typed line echoed where it was typed.
import { spawnSync } from 'node:child_process';

import { program_file, wasi_run } from './paths.mjs';

export const prompts = Object.freeze({
  B: "Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n" +
     ' con algoritmo foglio excel: ',
  K: "Inserisci il valore dell'intero K, preferibilmente (4): ",
  C: 'Continuo (0 to exit and 1 to continue)? ',
});

// The program's standard output and status for `input` through a pipe.
export function through_a_pipe(input) {
  const run = spawnSync(wasi_run, [program_file], { input, maxBuffer: 1 << 30, timeout: 60_000 });
  if (run.error)
    throw run.error;
  return { output: run.stdout.toString('utf8'), status: run.status };
}

// What reaches the program from a step (see plan()), and whether the step
// ends the input. The control that ends the input sends the line typed
// first, as a reply; Ctrl-D sends it as it is, and ends the input only on
// an empty line.
function effect(step) {
  const typed = step.type ?? step.paste ?? '';
  if (step.end === 'control')
    return { sent: step.sent ?? (typed === '' ? '' : `${typed}\n`), ends: true };
  return { sent: step.sent ?? typed, ends: step.end === 'ctrl-d' && typed === '' };
}

// A dialogue as a user has it at a terminal: each step waits for a prompt
// (`at`: B, K or C, the next time it is shown) and then types (`type`, a
// line end being Enter), pastes (`paste`), and then may end the input
// (`end`: 'ctrl-d', or 'control' for the control that ends it). `sent` is
// what reaches the program, when it is not what was typed or pasted; `same`
// marks a step at the prompt of the step before, when what that step sent
// did not make the program show a prompt again (an empty line, or a number
// not yet ended).
//
// Returns the steps with, for each, the transcript to wait for before it
// (`before`), and the whole transcript and status at the end. Ending the
// input at a terminal adds a line end: the program's output is a terminal.
export function plan(steps) {
  const input = steps.map((step) => effect(step).sent).join('');
  const { output, status } = through_a_pipe(input);
  const seen = { B: 0, K: 0, C: 0 };
  let transcript = '';
  let from = 0; // of the output, what is in the transcript so far
  const planned = [];
  let ended = false;
  for (const step of steps) {
    if (step.same) { // at the prompt of the step before, which the program did not show again
      planned.push({ ...step, before: transcript });
      const { sent, ends } = effect(step);
      transcript += sent;
      ended = ends;
      continue;
    }
    const n = ++seen[step.at];
    let at = -1;
    for (let i = 0, count = 0; count < n; ++count) {
      at = output.indexOf(prompts[step.at], i);
      if (at === -1)
        throw new Error(`the output shows ${step.at} fewer than ${n} times`);
      i = at + 1;
    }
    const until = at + prompts[step.at].length;
    if (until < from)
      throw new Error(`step at ${step.at} #${n} comes before the one it follows`);
    transcript += output.slice(from, until);
    from = until;
    planned.push({ ...step, before: transcript });
    const { sent, ends } = effect(step);
    transcript += sent;
    ended = ends;
  }
  transcript += output.slice(from);
  if (ended)
    transcript += '\n';
  return { steps: planned, transcript, status };
}
