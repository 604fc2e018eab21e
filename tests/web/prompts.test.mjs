// prompts.mjs: the reply field named after the prompt it answers, and the
// program's English words marked as such.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { language_parts, prompt_name, prompt_start } from '../../src/web/prompts.mjs';

describe('prompt_name', () => {
  it('is the last line with the lines it continues', () => {
    const cases = [
      ["Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n" +
       ' con algoritmo foglio excel: ',
       "Inserisci il valore dell'intero B, esclusivamente (1) per confronto con algoritmo " +
       'foglio excel:'],
      ['Istruzione 1: 8\nIstruzione 2: 14\nContinuo (0 to exit and 1 to continue)? ',
       'Continuo (0 to exit and 1 to continue)?'],
      ["Inserisci il valore dell'intero K, preferibilmente (4): ",
       "Inserisci il valore dell'intero K, preferibilmente (4):"],
      ['', ''],
      ['done\n', ''],
      // Replies typed ahead: the prompts they answered share the line.
      ['Istruzione 2: 14\nContinuo (0 to exit and 1 to continue)? Inserisci il valore ' +
       "dell'intero B, esclusivamente (1) per confronto \n con algoritmo foglio excel: ",
       "Inserisci il valore dell'intero B, esclusivamente (1) per confronto con algoritmo " +
       'foglio excel:'],
      ["Inserisci il valore dell'intero K, preferibilmente (4): Inserisci il valore " +
       "dell'intero K, preferibilmente (4): ",
       "Inserisci il valore dell'intero K, preferibilmente (4):"],
    ];
    for (const [output, name] of cases)
      assert.equal(prompt_name(output), name, JSON.stringify(output));
  });

  it('starts where the prompt starts, an empty line before it included', () => {
    const cases = [['Istruzione 2: 14\nContinuo? ', 17], ['a\n b\n c', 0], ['x\n\n y', 2],
                   ['\n y', 0], ['done\n', 5], ['', 0], [' b', 0], ['a\n b', 0]];
    for (const [output, start] of cases)
      assert.equal(prompt_start(output), start, JSON.stringify(output));
  });
});

describe('language_parts', () => {
  it('marks each English parenthesis of the program, and keeps every character in order', () => {
    const en = '(0 to exit and 1 to continue)';
    const it_ = (text) => ({ text, lang: '' });
    const cases = [
      ['', []],
      ['Istruzione 1: 8', [it_('Istruzione 1: 8')]],
      [`Continuo ${en}?`, [it_('Continuo '), { text: en, lang: 'en' }, it_('?')]],
      [en, [{ text: en, lang: 'en' }]],
      // Replies typed ahead: the question twice on a line, back to back.
      [`Continuo ${en}? Continuo ${en}${en}`,
       [it_('Continuo '), { text: en, lang: 'en' }, it_('? Continuo '), { text: en, lang: 'en' },
        { text: en, lang: 'en' }]],
      // Not the program's words: a part of them, or cut by a line end.
      ['(0 to exit and 1 to', [it_('(0 to exit and 1 to')]],
      ['(0 to exit\nand 1 to continue)', [it_('(0 to exit\nand 1 to continue)')]],
    ];
    for (const [text, parts] of cases) {
      assert.deepEqual(language_parts(text), parts, JSON.stringify(text));
      assert.equal(parts.map((part) => part.text).join(''), text);
    }
  });
});
