// The step view, "Passo per passo": which cycle of the run it shows, and
// when it draws. It shows the last finished cycle, or the first cycle as
// far as it has gone, unless the reader opened another from the table; the
// count after its summary says how many cycles there are and whether the
// last is under way. It writes to the page only at a frame, and only while
// it is open; the cycle (cycle_view.mjs) and the table (cycles_table.mjs)
// are parts of their own. Opening it leaves its summary where it was on
// the screen. Should any of it fail, the dialogue goes on without it, and
// the view says so in one line.

import { cycle_view } from './cycle_view.mjs';
import { cycles_table } from './cycles_table.mjs';
import { count_label, stopped_note } from './step_wording.mjs';

// How often, at most, the count after the summary changes while the
// program runs.
const count_interval_ms = 250;

export class steps_view {
  #count_label;
  #counted_at;
  #details;
  #drawn_changes;
  #empty;
  #opening;
  #pinned;
  #stopped;
  #stopped_line;

  // `elements`: the view's <details>, its summary's count, the paragraph
  // shown before any cycle, the note that tells that the view stopped, and
  // those of the cycle (`cycle`) and of the table (`table`). `frame`: the
  // page's frame work (frames.mjs), asked for when the view has something
  // to draw. `follower`: the page's output follower (follow.mjs), told to
  // keep the summary in place as the view opens. `tell(text)` tells a
  // screen reader.
  constructor({ details, count, empty, stopped, cycle, table }, { frame, follower, tell }) {
    Object.assign(this, { frame, follower });
    this.#details = details;
    this.#count_label = count;
    this.#empty = empty;
    this.#stopped_line = stopped;
    this.cycle = new cycle_view(cycle, tell);
    this.table = new cycles_table(table, (number) => this.#open_cycle(number));
    this.recorder = null; // of the run shown
    this.shown = null; // the cycle shown, as it was read
    this.#pinned = false; // a cycle chosen by the reader, kept when others come
    this.#drawn_changes = -1; // the recorder's changes when the view was last drawn
    this.#counted_at = -Infinity; // when the count was last written
    this.#stopped = false;
    this.#opening = false; // opened since the last frame: the first step is told
    this.holding = false; // the summary kept in place until the frame after the opening

    const summary = details.querySelector('summary');
    // Where the summary was when it was pressed, before the view opened
    // below it: the page keeps it there.
    summary.addEventListener('click', () => {
      if (details.open)
        return;
      follower.hold(summary);
      this.holding = true;
    });
    details.addEventListener('toggle', () => {
      if (!details.open)
        return;
      this.#opening = true;
      this.#drawn_changes = -1;
      this.frame.request();
    });
    details.addEventListener('keydown', (event) => {
      if (!this.#stopped && details.open && !event.target.closest('input') &&
          this.#guard(() => this.cycle.key(event)))
        event.preventDefault();
    });
  }

  // Runs `work`, and gives what it returns; if it throws, the view stops
  // (see stop()).
  #guard(work) {
    try {
      return work();
    } catch (error) {
      this.stop(error);
      return undefined;
    }
  }

  // The view failed, or the recording it shows did: it is drawn no more,
  // and says so.
  stop(error) {
    if (this.#stopped)
      return;
    this.#stopped = true;
    this.#stopped_line.hidden = false;
    this.#stopped_line.textContent = stopped_note;
    console.error(error);
  }

  // A new run: its cycles replace those shown.
  start(recorder) {
    this.recorder = recorder;
    this.shown = null;
    this.#pinned = false;
    this.#drawn_changes = -1;
    if (this.#stopped)
      return;
    this.#guard(() => this.table.clear());
    this.frame.request();
  }

  // The cycles kept of the run shown whose results are both printed, oldest
  // first: those of the table.
  finished_cycles() {
    return this.recorder?.kept().filter((cycle) => cycle.finished) ?? [];
  }

  // At a frame: brings the view up to date if it is open. While the program
  // runs through replies typed ahead, only the count changes; the rest is
  // drawn once it waits or ends (`settled`), or as it opens.
  draw(settled) {
    if (this.holding && !this.#opening) {
      this.holding = false;
      this.follower.let_go();
    }
    if (this.recorder === null || this.#stopped)
      return;
    this.#guard(() => {
      // While the program runs, the count is written a few times a second:
      // each write lays the page out again.
      const now = performance.now();
      if (settled || now - this.#counted_at >= count_interval_ms) {
        this.#counted_at = now;
        const { recorder } = this;
        this.#count_label.textContent = count_label(recorder.begun_with_steps(),
                                                    recorder.last_finished());
      }
      if (!this.#details.open || !(settled || this.#opening) ||
          this.#drawn_changes === this.recorder.changes)
        return;
      this.#drawn_changes = this.recorder.changes;
      if (!this.#pinned)
        this.#show_latest();
      const kept = this.recorder.kept();
      this.table.draw(this.finished_cycles(), Math.max(0, (kept[0]?.number ?? 1) - 1));
      if (this.#opening)
        this.cycle.tell(true);
    });
    if (this.#opening) {
      this.#opening = false;
      this.frame.request(); // to let the summary go, at the next frame
    }
  }

  // Shows the last finished cycle, or the first as far as it has gone:
  // from its first step when it is new, at the same step when it has
  // changed since.
  #show_latest() {
    const number = this.recorder.last_finished() || (this.recorder.begun_with_steps() >= 1 ? 1 : 0);
    const latest = number === 0 ? null : this.recorder.cycle(number);
    if (latest === null || latest.steps.length === 0)
      return;
    this.#empty.hidden = true;
    const shown = this.shown;
    if (shown === null || latest.number !== shown.number)
      this.cycle.show(latest, 0);
    else if (latest.updates !== shown.updates)
      this.cycle.show(latest, this.cycle.step);
    this.shown = latest;
  }

  // Opens cycle `number`, chosen by the reader in the table.
  #open_cycle(number) {
    this.#guard(() => {
      const cycle = this.recorder?.cycle(number) ?? null;
      if (cycle === null)
        return;
      this.#pinned = number !== this.recorder.last_finished();
      this.shown = cycle;
      this.#empty.hidden = true;
      this.cycle.show(cycle, 0);
      this.cycle.tell(true);
      this.cycle.elements.controls.next.focus();
    });
  }
}
