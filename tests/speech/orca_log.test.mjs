// Reading Orca's debug log and speech-dispatcher's: utterances of several
// lines, with quotes inside, whatever voice; an entry still being written
// left for later.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { synthesized, utterances } from './support/orca_log.mjs';

const pad = ' '.repeat(18);

describe("Orca's debug log", () => {
  it('gives each utterance once, whole, in order', () => {
    const log = [
      "16:22:56.512696 - SPEECH OUTPUT: '4' {'established': False}",
      '16:22:56.584592 - DEFAULT: Not in SayAll',
      `${pad}ORCA rate 5.0, pitch 5.0, volume 5.0, language it, punctuation: MOST `,
      "16:22:56.647114 - SPEECH OUTPUT: 'Istruzione 1: 8",
      `${pad}Istruzione 2: 14`,
      `${pad}Continuo (0 to exit and 1 to continue)?'{'established': False}`,
      "16:22:57.000001 - SPEECH OUTPUT: 'Lettore schermo attivo.' voice=system{'established': " +
        "False, 'family': {'name': None, 'lang': 'it'}}",
      "16:22:58.000001 - SPEECH OUTPUT: 'Inserisci il valore dell'intero K, preferibilmente " +
        "(4):'{'established': False}",
      '',
    ].join('\n');
    assert.deepEqual(utterances(log), [
      '4',
      'Istruzione 1: 8\nIstruzione 2: 14\nContinuo (0 to exit and 1 to continue)?',
      'Lettore schermo attivo.',
      "Inserisci il valore dell'intero K, preferibilmente (4):",
    ]);
  });

  it('leaves an entry still being written for later', () => {
    const whole = "16:22:56.647114 - SPEECH OUTPUT: 'Istruzione 1: 8\n" +
                  `${pad}Istruzione 2: 14'{'established': False}\n`;
    for (let end = 0; end < whole.length; ++end)
      assert.deepEqual(utterances(whole.slice(0, end)), [], `cut at ${end}`);
    assert.deepEqual(utterances(whole), ['Istruzione 1: 8\nIstruzione 2: 14']);
  });
});

describe("speech-dispatcher's log", () => {
  it('gives the text each message is spoken as, symbols replaced', () => {
    const log = [
      "[Wed Dec 16 16:21:08 2026 : 32183] speechd:     replacing with left paren",
      "[Wed Dec 16 16:21:08 2026 : 32489] speechd:     unescaped ssml 'c aperta parentesi( " +
        "and B chiusa parentesi)' to '<speak><mark name=\"0:1\"/>c</speak>'",
      // A character spoken alone, as Orca asks for a letter: no SSML.
      "[Wed Dec 16 17:04:47 2026 : 661226] speechd:     unescaped ssml 'c' to 'c'",
      '[Wed Dec 16 17:04:47 2026 : 661231] speechd:     Incoming text: |c|',
      "[Wed Dec 16 16:21:09 2026 : 32489] speechd:     unescaped ssml 'Passo 2 di 10' to " +
        "'<speak>Passo</speak>'",
      "[Wed Dec 16 16:21:10 2026 : 32489] speechd:     unescaped ssml 'Istruzione 1: 8",
      "Istruzione 2: 14' to '<speak>Istruzione</speak>'",
    ].join('\n');
    assert.deepEqual(synthesized(log), ['c aperta parentesi( and B chiusa parentesi)', 'c',
                                        'Passo 2 di 10', 'Istruzione 1: 8\nIstruzione 2: 14']);
  });
});
