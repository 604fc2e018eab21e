// The controls of the dialogue: Enter and the control that sends a reply,
// Ctrl-D and the control that ends the input, pasted lines, a click on the
// transcript, and the control that starts a new run.

import { is_ctrl_d, paste_lines } from './keys.mjs';

export class controls {
  #field;
  #session;

  // `elements`: the form of the dialogue, the reply field, and the controls
  // that end the input and start a new run. `session`: what they do:
  //   type(text)  sends `text` as typed (a line end is Enter)
  //   end()       ends the input
  //   restart()   starts a new run
  constructor({ form, field, end_button, restart_button }, session) {
    this.#field = field;
    this.#session = session;

    // Enter in the reply field, or the control that sends it (for a touch
    // screen): the keyboard stays on the field for the next reply.
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      session.type(`${this.#take_typed_line()}\n`);
      this.#focus_field();
    });

    field.addEventListener('keydown', (event) => {
      if (!is_ctrl_d(event))
        return;
      event.preventDefault();
      this.#end_of_line_or_input();
    });

    field.addEventListener('paste', (event) => {
      const pasted = event.clipboardData?.getData('text/plain') ?? '';
      if (!/[\r\n]/.test(pasted))
        return; // one line: the field takes it as it is
      event.preventDefault();
      this.paste(pasted);
    });

    // A click or a tap on the transcript gives the keyboard back to the
    // reply field, as a terminal keeps it on its input; one that selects
    // text leaves the selection to be copied.
    form.addEventListener('click', (event) => {
      if (field.hidden || event.target.closest('button, input'))
        return;
      if (!document.getSelection().isCollapsed)
        return;
      this.#focus_field();
    });

    end_button.addEventListener('click', () => {
      this.#end_input();
      this.#focus_field();
    });

    restart_button.addEventListener('click', () => session.restart());
  }

  // Pastes `pasted` into the reply field, in place of its selection: the
  // lines it ends are sent, what follows the last line end stays there.
  paste(pasted) {
    const field = this.#field;
    const value = field.value;
    const { sent, rest, caret } = paste_lines(value.slice(0, field.selectionStart), pasted,
                                              value.slice(field.selectionEnd));
    field.value = rest;
    field.setSelectionRange(caret, caret);
    if (sent !== '')
      this.#session.type(sent);
  }

  #focus_field() {
    this.#field.focus({ preventScroll: true });
  }

  // The line typed so far, taken out of the reply field.
  #take_typed_line() {
    const text = this.#field.value;
    this.#field.value = '';
    return text;
  }

  // Ctrl-D, as at a terminal: sends the line typed so far without a line
  // end, or, on an empty line, ends the input.
  #end_of_line_or_input() {
    const text = this.#take_typed_line();
    if (text === '')
      this.#session.end();
    else
      this.#session.type(text);
  }

  // The control that ends the input, in one press: the line typed so far is
  // sent as a reply first.
  #end_input() {
    const text = this.#take_typed_line();
    if (text !== '')
      this.#session.type(`${text}\n`);
    this.#session.end();
  }
}
