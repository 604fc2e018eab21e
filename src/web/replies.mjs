// Replies on their way to the program. A reply goes to the program when it
// waits for input and no earlier reply is held; one that comes sooner (typed
// before the first prompt, while the program runs, or played from a link) is
// held and given at a later wait, one at each, in the order they came. So
// nothing typed is lost, and each line is echoed after the prompt it answers.

import { link_bytes } from './input_link.mjs';

export class replies {
  #first;
  #give;
  #held;
  #waiting;

  // `give(reply)` hands a reply to the program: { text } to be read, or
  // { end: true } to end the input.
  constructor(give) {
    this.#give = give;
    this.#held = [];
    this.#first = 0; // of `held`, the first not yet given
    this.#waiting = false; // the program waits, and nothing was given since
    // The text of the replies, for a link: as long as a link may carry, and
    // whether there was more.
    this.text = '';
    this.beyond_link = false;
  }

  // A reply (see give), given now if the program waits (nothing is held
  // then: a wait with a reply held takes it at once).
  add(reply) {
    this.#note(reply);
    if (this.#waiting) {
      this.#waiting = false;
      this.#give(reply);
      return;
    }
    this.#held.push(reply);
  }

  // The program waits for input: gives it the next reply held, if any.
  // Returns whether one was given.
  program_waits() {
    if (this.#first === this.#held.length) {
      this.#waiting = true;
      return false;
    }
    this.#waiting = false;
    const reply = this.#held[this.#first];
    this.#held[this.#first++] = null;
    if (this.#first === this.#held.length) {
      this.#held = [];
      this.#first = 0;
    }
    this.#give(reply);
    return true;
  }

  // How many replies are held.
  get holding() {
    return this.#held.length - this.#first;
  }

  #note({ text }) {
    if (text === undefined || this.beyond_link)
      return;
    if (this.text.length + text.length > link_bytes) { // in characters: at least as many bytes
      this.beyond_link = true;
      this.text = '';
      return;
    }
    this.text += text;
  }
}
