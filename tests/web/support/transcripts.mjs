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

// A dialogue as a user has it at a terminal: each step waits for a prompt
// (`at`: B, K or C, the next time it is shown) and then types a line
// (`type`, with its line end), pastes lines (`paste`) or ends the input
// (`end`: Ctrl-D, or the control that does the same).
//
// Returns the steps with, for each, the transcript to wait for before it
// (`before`), and the whole transcript and status at the end. Ending the
// input at a terminal adds a line end: the program's output is a terminal.
export function plan(steps) {
  const input = steps.map((step) => step.type ?? step.paste ?? '').join('');
  const { output, status } = through_a_pipe(input);
  const seen = { B: 0, K: 0, C: 0 };
  let transcript = '';
  let from = 0; // of the output, what is in the transcript so far
  const planned = [];
  for (const step of steps) {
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
    transcript += step.type ?? step.paste ?? '';
  }
  transcript += output.slice(from);
  if (steps.length > 0 && steps.at(-1).end)
    transcript += '\n';
  return { steps: planned, transcript, status };
}
