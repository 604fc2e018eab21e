// transcript_text.mjs: the transcript as a text file, and its name.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { transcript_text } from '../../src/web/transcript_text.mjs';

describe('transcript_text', () => {
  it('is what is shown: earlier runs closed by their lines, a blank line between', () => {
    const cases = [
      // note, runs -> text
      ['', [{ text: 'B: 1\nK: ', closing: '' }], 'B: 1\nK: \n'],
      ['', [{ text: 'a\n', closing: 'stato 0' }, { text: 'b', closing: '' }],
       'a\nstato 0\n\nb\n'],
      ['', [{ text: 'a', closing: 'stato 0' }, { text: 'b\n', closing: 'stato 1' }],
       'a\nstato 0\n\nb\nstato 1\n'],
      ['Righe tolte.', [{ text: 'a\n', closing: 'stato 0' }, { text: '', closing: '' }],
       'Righe tolte.\na\nstato 0\n'],
      ['', [{ text: 'x\r\ny\rz', closing: '' }], 'x\ny\nz\n'],
      ['', [{ text: '', closing: '' }], ''],
    ];
    for (const [note, runs, text] of cases)
      assert.equal(transcript_text(note, runs), text, JSON.stringify(runs));
  });

});
