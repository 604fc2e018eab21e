// Work on the page done once per animation frame, and the program's turns
// between frames.

// Runs `draw`, a function that writes to the page, at the next animation
// frame whenever asked, once however often asked before it.
export class frame_work {
  #draw;
  #requested;

  constructor(draw) {
    this.#draw = draw;
    this.#requested = false;
  }

  request() {
    if (this.#requested)
      return;
    this.#requested = true;
    requestAnimationFrame(() => this.run_now());
  }

  // Runs the work at once, as a frame would (for what must be on the page
  // before something that follows it).
  run_now() {
    this.#requested = false;
    this.#draw();
  }
}

// Resolves once the browser has drawn its next frame and handled what came
// meanwhile: a task queued after an animation frame, which runs once the
// frame is drawn. Yielding to a task alone would not do: Chromium puts off
// drawing while tasks keep coming. A hidden tab draws no frames, and its
// timers are held to one a second or less often: there, and once the tab is
// hidden, a task queued at once stands in, so that a long paste goes on as
// fast as in view. A timer stands in where frames stop in a page in view
// (a frame scrolled out of view in a page of another site).
export function after_next_frame() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const go_on = () => channel.port2.postMessage(null);
    let timer = null;
    channel.port1.onmessage = () => {
      channel.port1.close();
      clearTimeout(timer);
      removeEventListener('visibilitychange', go_on);
      resolve();
    };
    if (document.hidden) {
      go_on();
      return;
    }
    timer = setTimeout(go_on, 100);
    addEventListener('visibilitychange', go_on);
    requestAnimationFrame(go_on);
  });
}
