// The page's WASI host in Node, running the program as the page runs it
// (instrumented by Asyncify): the same bytes as through a pipe, every prompt
// out before each wait, the end of input, and the program made to pause.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

import { line_input } from '../../src/web/terminal.mjs';
import { run_wasi_program } from '../../src/web/wasi_host.mjs';
import { async_program_file } from './support/paths.mjs';
import { prompts, through_a_pipe } from './support/transcripts.mjs';

const module = new WebAssembly.Module(readFileSync(async_program_file));
const decoder = new TextDecoder();

// A console that types the next of `replies` each time the program waits
// (null: ends the input), and notes what the output was at each wait.
class scripted_console {
  constructor(replies, { pause_every = 0 } = {}) {
    this.input = new line_input();
    this.replies = [...replies];
    this.output = '';
    this.errors = '';
    this.at_waits = [];
    this.pause_every = pause_every;
    this.reads = 0;
    this.pauses = 0;
  }
  write(fd, bytes) {
    if (fd === 1)
      this.output += decoder.decode(bytes);
    else
      this.errors += decoder.decode(bytes);
  }
  pause() {
    ++this.reads;
    if (this.pause_every === 0 || this.reads % this.pause_every !== 0)
      return null;
    ++this.pauses;
    return new Promise((resolve) => setImmediate(resolve));
  }
  waiting(on) {
    if (!on)
      return;
    this.at_waits.push(this.output);
    const reply = this.replies.shift();
    queueMicrotask(() => (reply === null || reply === undefined ? this.input.end()
                                                                : this.input.push(reply)));
  }
}

async function run(replies, options) {
  const console = new scripted_console(replies, options);
  const status = await run_wasi_program(module, console);
  return { status, console };
}

describe('the program under the page host', () => {
  it('waits at each prompt with the prompt out, and prints what a pipe gets', async () => {
    const { status, console } = await run(['1\n', '4\n', '1\n', 'x\n', '2\n', '4\n', '0\n']);
    const piped = through_a_pipe('1\n4\n1\nx\n2\n4\n0\n');
    assert.equal(status, 0);
    assert.equal(console.output, piped.output);
    const endings = console.at_waits.map((output) =>
      Object.entries(prompts).find(([, prompt]) => output.endsWith(prompt))?.[0]);
    assert.deepEqual(endings, ['B', 'K', 'C', 'B', 'B', 'K', 'C']);
  });

  it('takes replies typed ahead without waiting', async () => {
    const { status, console } = await run([]);
    assert.equal(status, 0); // ended at the first wait: no reply is scripted
    const typed = new scripted_console([]);
    typed.input.push('1 4 1\n'.repeat(5000) + '2 4 0\n');
    assert.equal(await run_wasi_program(module, typed), 0);
    assert.equal(typed.at_waits.length, 0);
    assert.equal(typed.output, through_a_pipe('1 4 1\n'.repeat(5000) + '2 4 0\n').output);
    assert.equal(console.output, `${prompts.B}\n`);
  });

  it('ends with status 0 and a line end when input ends at a prompt', async () => {
    for (const [replies, piped] of [[[null], ''], [['1\n', null], '1\n'],
                                    [['1\n', '4\n', null], '1\n4\n']]) {
      const { status, console } = await run(replies);
      assert.equal(status, 0);
      assert.equal(console.output, `${through_a_pipe(piped).output}\n`);
      assert.equal(console.errors, '');
    }
  });

  it('gives the same bytes when made to pause on every read', async () => {
    const input = `${'7 -3 1\n'.repeat(300)}7 -3 0\n`;
    const { status, console } = await run([input], { pause_every: 1 });
    assert.equal(status, 0);
    assert.ok(console.pauses > 300, `${console.pauses} pauses`);
    assert.equal(console.output, through_a_pipe(input).output);
  });
});
