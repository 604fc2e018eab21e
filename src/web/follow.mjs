// Following the output, as a terminal does while it shows its end: the
// window is kept at the end of the page as text comes, until the reader
// scrolls back; it follows again once they scroll to the end, or when they
// type (which asks for the end at the next frame). A reader who has
// scrolled back keeps the lines in view while the oldest lines are dropped
// above them.

// The blocks of the transcript's lines, and the lines that close earlier
// runs: where a reader's place is measured.
const places = '.lines, #earlier-runs p, #last-line';

// Whether the window shows the end of the page, give or take a line.
function at_end() {
  const root = document.scrollingElement;
  return root.scrollTop + root.clientHeight >= root.scrollHeight - 40;
}

export class output_follower {
  #anchor;
  #asked;
  #following;
  #scrolled_to;

  // `content`: the element whose size changes as output comes.
  constructor(content) {
    this.#following = true;
    this.#asked = false; // the end asked for at the next frame
    this.#scrolled_to = 0; // where the page last scrolled itself, to the end
    addEventListener('scroll', () => {
      if (this.held !== null)
        return;
      if (at_end())
        this.#following = true;
      else if (this.#scrolled_back())
        this.#following = false;
    }, { passive: true });
    // Blocks of lines take their height once laid out, after the page has
    // scrolled to what was the end, and so does the window when the reader
    // resizes it: the end stays in view while the window follows.
    new ResizeObserver(() => {
      this.#following &&= !this.#scrolled_back() && this.held === null;
      if (this.#following)
        this.#scroll_to_end();
    }).observe(content);
    // The window's height changes, as when an on-screen keyboard opens: the
    // end, with the reply field, stays in view while the window follows.
    addEventListener('resize', () => {
      if (this.#following)
        this.#scroll_to_end();
    });
    this.#anchor = null; // the element that marks the reader's place, and where it was
    this.held = null; // an element kept in place (see hold()), and where it was
  }

  // Asks for the end to be shown at the next frame, whatever the reader did.
  ask() {
    this.#asked = true;
    this.held = null;
  }

  // Keeps `element` where it is on the screen, or `top` pixels from the
  // top of the window, as the page changes above or below it, as when a
  // part of the page opens under it: the output is not followed until the
  // reader scrolls to the end or types.
  hold(element, top = element.getBoundingClientRect().top) {
    this.#following = false;
    this.held = { element, top };
  }

  // The element held (see hold()) may move again: the reader's place is
  // kept as usual.
  let_go() {
    this.held = null;
  }

  // At a frame, before the page changes: whether to follow the output, and
  // if not, where the reader is: the first block of lines that starts in
  // the window or below it. (WebKit has no scroll anchoring of its own.)
  before_frame() {
    this.#following = this.#asked || (this.#following && !this.#scrolled_back());
    this.#asked = false;
    this.#anchor = null;
    if (this.#following)
      return;
    if (this.held !== null) {
      this.#anchor = this.held;
      return;
    }
    for (const element of document.querySelectorAll(places)) {
      const top = element.getBoundingClientRect().top;
      if (top >= 0) {
        this.#anchor = { element, top };
        break;
      }
    }
  }

  // At a frame, once the page has changed: shows the end if following;
  // else puts the reader's place back where it was.
  after_frame() {
    if (this.#following) {
      this.#scroll_to_end();
    } else if (this.#anchor?.element.isConnected) {
      const moved = this.#anchor.element.getBoundingClientRect().top - this.#anchor.top;
      if (Math.abs(moved) >= 1)
        document.scrollingElement.scrollTop += moved;
    }
    this.#anchor = null;
  }

  #scroll_to_end() {
    const root = document.scrollingElement;
    root.scrollTop = root.scrollHeight;
    this.#scrolled_to = root.scrollTop;
  }

  // Whether the reader has scrolled back from where the page put the end.
  #scrolled_back() {
    return document.scrollingElement.scrollTop < this.#scrolled_to - 1;
  }
}
