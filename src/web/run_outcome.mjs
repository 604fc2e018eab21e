// Runs the program to its end and says how it ended, for the status line
// and the transcript: the exit status, or what stopped the program.

import { instantiate_wasi_program } from './wasi_host.mjs';

const detail_told = 'Il dettaglio è nella trascrizione.';

// Runs the module `module_promise` resolves with on `console`, with
// `imports` (see wasi_host.mjs). Resolves with { status, detail }: the
// status line, in Italian, and the detail for the transcript ('' for none):
// a module refused (it does not compile, or it needs what the page does not
// provide), a trap (the module stopped on an error of its own), or an error
// of the page's host.
export async function run_to_end(module_promise, console, imports) {
  let program;
  try {
    program = await instantiate_wasi_program(await module_promise, console, imports);
  } catch (error) {
    return failed('Programma non avviato: il modulo WebAssembly è stato rifiutato.', error);
  }
  try {
    return { status: `Programma terminato, stato di uscita: ${await program.run()}`, detail: '' };
  } catch (error) {
    if (error instanceof WebAssembly.RuntimeError)
      return failed('Programma interrotto: il modulo WebAssembly si è fermato per un errore ' +
                    '(trap).', error);
    return failed('Programma interrotto da un errore della pagina.', error);
  }
}

function failed(what, error) {
  return { status: `${what} ${detail_told}`, detail: String(error) };
}
