// What a teacher hands out: the transcript copied or saved as a text file,
// and a link that plays the replies of the run. (Printing only the last run
// is the style's: a checkbox that print rules look at.)

import { link_messages, make_input_link } from './input_link.mjs';
import { file_name } from './transcript_text.mjs';

// Puts `text` on the clipboard: through the Clipboard API, and where a page
// does not have it (one served over plain HTTP) or it fails, through the
// copy command, whose event carries the text. Resolves with whether either
// did. Called on a click, which both need.
async function to_clipboard(text) {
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
  // `elements`: the controls that copy the link, copy the transcript and
  // save it. `page`: where they take it from: text() is the transcript as
  // text (see transcript_text.mjs), replies() the replies of the run shown
  // (see replies.mjs); and tell(message), which says what they did.
  constructor({ copy_link, copy, save }, { text, replies, tell }) {
    this.tell = tell;
    copy.addEventListener('click', () => this.copy(text()));
    save.addEventListener('click', () => this.save(text()));
    copy_link.addEventListener('click', () => this.copy_link(replies()));
  }

  // Copies the link that plays `replies` (see replies.mjs). Where the
  // clipboard cannot be written, the link goes in the address bar instead.
  async copy_link({ text, beyond_link }) {
    const { link, error } = beyond_link ? { error: link_messages.too_long_to_make }
                                        : make_input_link(location.href, text);
    if (error !== undefined) {
      this.tell(error);
    } else if (await to_clipboard(link)) {
      this.tell('Link copiato: apre la pagina e ripete le risposte di questa esecuzione.');
    } else {
      history.replaceState(null, '', link);
      this.tell('Il browser non ha permesso la copia: il link è nella barra degli indirizzi.');
    }
  }

  async copy(text) {
    this.tell(await to_clipboard(text) ? 'Trascrizione copiata.'
      : 'Il browser non ha permesso la copia: seleziona il testo e copialo a mano.');
  }

  // Downloads `text` as a UTF-8 file named after today's date, through a
  // link to a Blob: no request leaves the page.
  save(text) {
    const url = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = file_name(new Date());
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
    this.tell(`Trascrizione salvata come ${link.download}.`);
  }
}
