// prompts.mjs: the reply field named after the prompt it answers.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { prompt_name, prompt_start } from '../../src/web/prompts.mjs';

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
