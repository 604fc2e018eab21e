// What a teacher hands out: the transcript copied or saved as a text file,
// a link that plays the replies of the run, and the workbook that does the
// run's computation in a spreadsheet. (Printing only the last run is the
// style's: a checkbox that print rules look at.)

import { link_messages, make_input_link } from './input_link.mjs';
import { work_file_name } from './saved_work.mjs';
import { make_workbook } from './workbook.mjs';

export const workbook_type = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

// Puts `text` on the clipboard: through the Clipboard API, and where a page
// does not have it (one served over plain HTTP) or it fails, through the
// copy command, whose event carries the text. Resolves with whether either
// did. Called on a click, which both need.
export async function to_clipboard(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    let copied = false;
    const put = (event) => {
      event.clipboardData.setData('text/plain', text);
      event.preventDefault();
      copied = true;
    };
    document.addEventListener('copy', put);
    try {
      document.execCommand('copy');
    } finally {
      document.removeEventListener('copy', put);
    }
    return copied;
  }
}

export class handout {
  #tell;

  // `elements`: the controls that copy the link, copy the transcript, save
  // it and save the workbook. `page`: where they take it from: work(date)
  // is the student's work as text, saved at `date` (see saved_work.mjs),
  // name() the student's name as typed, replies() the replies of the run
  // shown (see replies.mjs), cycles() the cycles of the run shown whose
  // results are both printed, oldest first (see step_recording.mjs);
  // predict() whether the predictions are on, which the link keeps; and
  // tell(message), which says what they did.
  constructor({ copy_link, copy, save, save_workbook },
              { work, name, replies, cycles, predict, tell }) {
    this.#tell = tell;
    copy.addEventListener('click', () => this.#copy(work(new Date())));
    save.addEventListener('click', () => {
      const date = new Date();
      this.#save(work(date), work_file_name(date, name()));
    });
    save_workbook.addEventListener('click', () => this.#save_workbook(cycles(), name()));
    copy_link.addEventListener('click', () => this.#copy_link(replies(), predict()));
  }

  // Copies the link that plays `replies` (see replies.mjs), and turns the
  // predictions on with `predict`. Where the clipboard cannot be written,
  // the link goes in the address bar instead.
  async #copy_link({ text, beyond_link }, predict) {
    const { link, error } = beyond_link ? { error: link_messages.too_long_to_make }
                                        : make_input_link(location.href, text, predict);
    // A page opened from a file gives a link to that file: it opens on this
    // computer only.
    const here_only = location.protocol === 'file:'
      ? ' Attenzione: la pagina è aperta da un file, e il link la apre solo su questo computer.'
      : '';
    if (error !== undefined) {
      this.#tell(error);
    } else if (await to_clipboard(link)) {
      this.#tell('Link copiato: apre la pagina e ripete le risposte di questa esecuzione.' +
                 here_only);
    } else {
      history.replaceState(null, '', link);
      this.#tell('Il browser non ha permesso la copia: il link è nella barra degli indirizzi.' +
                 here_only);
    }
  }

  async #copy(text) {
    this.#tell(await to_clipboard(text) ? 'Trascrizione copiata.'
      : 'Il browser non ha permesso la copia: seleziona il testo e copialo a mano.');
  }

  // Downloads `text` as a UTF-8 file named `name`.
  #save(text, name) {
    download(new Blob([text], { type: 'text/plain;charset=utf-8' }), name);
    this.#tell(`Trascrizione salvata come ${name}.`);
  }

  // Downloads the workbook of `cycles` (see workbook.mjs), named after
  // today's date: "Confronto" with 1 and 4, the last cycle on a sheet of
  // its own, every cycle in "Cicli". Its parts are deflated by the browser,
  // which takes a few milliseconds, without the page waiting.
  async #save_workbook(cycles, student) {
    const date = new Date();
    const bytes = await make_workbook({ cycles, date });
    const name = work_file_name(date, student, 'xlsx');
    download(new Blob([bytes], { type: workbook_type }), name);
    const count = cycles.length === 1 ? 'un ciclo' : `${cycles.length} cicli`;
    this.#tell(`Foglio di calcolo salvato come ${name}, ` +
              `${cycles.length === 0 ? 'senza cicli' : `con ${count}`}.`);
  }
}

// Downloads `blob` as a file named `name`, through a link to it: no
// request leaves the page.
export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
