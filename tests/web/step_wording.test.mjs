// step_wording.mjs: the step view's Italian: each step for the eye and for
// the ear, the instruction as far as a step, the instructions and what-ifs
// written out, the counts and the notes.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { address_note, count_label, count_text, cycle_title, expression_parts,
         instruction_lines, left_out_note, mark_text, number_text, picture_label, position_text,
         refusal_note, refusals_spoken, results_wrapped, step_speech, step_text, step_told,
         stopped_note, table_note, what_if_lines, wrapped_note, call_question_text,
         call_question_told, computed_text, kept_back_text } from '../../src/web/step_wording.mjs';
import { hide_read, picture_at } from '../../src/web/step_picture.mjs';
import { cycle_from, cycle_of } from './support/cycles.mjs';

describe('the steps in words', () => {
  it('for the eye: each call with the address, the value read and the value stored', () => {
    const cycle = cycle_of(3, 5, 1, { refused: ['abc'] });
    assert.deepEqual(cycle.steps.map((_, i) => step_text(cycle, i)), [
      'Risposta rifiutata: «abc» non è un numero intero, la domanda su B si ripete.',
      'Letta la risposta per B: number1 = 3.',
      'Letta la risposta per K: number2 = 5.',
      'Istruzione 1: B = number1, quindi B vale 3.',
      'Istruzione 1, c(&B): legge 3 da B (0xd58), vi scrive 6 e restituisce 6.',
      'Istruzione 1: 6 × 5 = 30 (stampato).',
      'Istruzione 2: B = number1, quindi B torna a 3.',
      'Istruzione 2, prima chiamata di c(&B): legge 3 da B (0xd58), vi scrive 6 e restituisce 6.',
      'Istruzione 2, seconda chiamata di c(&B): legge 6 da B (0xd58), il valore lasciato dalla ' +
      'prima chiamata, vi scrive 12 e restituisce 12.',
      'Istruzione 2: 6 + 4 × 12 = 54 (stampato).',
      'Letta la risposta 1 a «Continuo»: un altro ciclo.',
    ]);
  });

  it('for the ear: the same in words, without symbols or addresses', () => {
    const cycle = cycle_of(-3, 5, 0);
    const said = cycle.steps.map((_, i) => step_speech(cycle, i));
    assert.deepEqual(said, [
      'Letta la risposta per B: number1 vale meno 3.',
      'Letta la risposta per K: number2 vale 5.',
      'Istruzione 1: B prende il valore di number1, cioè meno 3.',
      'Istruzione 1, c con l’indirizzo di B: legge meno 3 da B, vi scrive meno 6 e restituisce ' +
      'meno 6.',
      'Istruzione 1: meno 6 per 5 fa meno 30, stampato.',
      'Istruzione 2: B torna al valore di number1, cioè meno 3.',
      'Istruzione 2, prima chiamata di c con l’indirizzo di B: legge meno 3 da B, vi scrive ' +
      'meno 6 e restituisce meno 6.',
      'Istruzione 2, seconda chiamata di c con l’indirizzo di B: legge meno 6 da B, il valore ' +
      'lasciato dalla prima chiamata, vi scrive meno 12 e restituisce meno 12.',
      'Istruzione 2: meno 6 più 4 per meno 12 fa meno 54, stampato.',
      'Letta la risposta 0 a «Continuo»: il programma termina.',
    ]);
    for (const sentence of said)
      assert.doesNotMatch(sentence, /[()&×−=*]|0x/, sentence);
  });

  it('says where a doubling wraps around, with the numbers, to the eye and to the ear', () => {
    const cases = [
      // B, K, the step (the first call) -> for the eye; for the ear
      [1073741824, 3,
       'Istruzione 1, c(&B): legge 1073741824 da B (0xd58); 1073741824 + 1073741824 = ' +
       '2147483648, che non sta in un intero a 32 bit: B diventa −2147483648, e c restituisce ' +
       '−2147483648.',
       'Istruzione 1, c con l’indirizzo di B: legge 1073741824 da B; 1073741824 più 1073741824 ' +
       'fa 2147483648, che non sta in un intero a 32 bit: B diventa meno 2147483648, e c ' +
       'restituisce meno 2147483648.'],
      [-1073741825, 1,
       'Istruzione 1, c(&B): legge −1073741825 da B (0xd58); −1073741825 + (−1073741825) = ' +
       '−2147483650, che non sta in un intero a 32 bit: B diventa 2147483646, e c restituisce ' +
       '2147483646.', null],
      [-1073741824, 1,
       'Istruzione 1, c(&B): legge −1073741824 da B (0xd58), vi scrive −2147483648 e ' +
       'restituisce −2147483648.', null],
    ];
    for (const [b, k, seen, heard] of cases) {
      const cycle = cycle_of(b, k);
      assert.equal(step_text(cycle, 3), seen);
      if (heard !== null)
        assert.equal(step_speech(cycle, 3), heard);
    }
  });

  it('words steps the program would make otherwise: refusals at each question, more calls, ' +
     'a call that finds another value, a result whose calls were not told', () => {
    // Where each reply ends, by the bytes of input not yet consumed there.
    const refusals = cycle_from([[1, 0], [2, 0x10, 3, 11], [1, 1], [3, 6], [2, 0x14, 5, 5], [1, 2],
                           [3, 0]], '3\nabc\n5\nsì\n');
    assert.deepEqual(refusals.steps.filter((step) => step.kind === 'refused')
      .map((step) => [step_text(refusals, refusals.steps.indexOf(step)),
                      step_speech(refusals, refusals.steps.indexOf(step))]), [
      ['Risposta rifiutata: «abc» non è un numero intero, la domanda su K si ripete.',
       'Risposta rifiutata: abc non è un numero intero; la domanda su K si ripete.'],
      ['Risposta rifiutata: «sì» non è un numero intero, la domanda su «Continuo» si ripete.',
       'Risposta rifiutata: sì non è un numero intero; la domanda su Continuo si ripete.'],
    ]);
    const calls = [[5, 0xd58, 1, 2], [5, 0xd58, 2, 4], [5, 0xd58, 5, 10], [5, 0xd58, 10, 20],
                   [5, 0xd58, 20, 40], [5, 0xd58, 40, 80]];
    const many = cycle_from([[1, 0], [2, 0x10, 1], [1, 1], [2, 0x14, 4], [4, 0xd58, 1], ...calls,
                       [6, 1, 9]]);
    assert.deepEqual(many.steps.slice(3, 9).map((_, i) => step_text(many, i + 3)), [
      'Istruzione 1, prima chiamata di c(&B): legge 1 da B (0xd58), vi scrive 2 e restituisce 2.',
      'Istruzione 1, seconda chiamata di c(&B): legge 2 da B (0xd58), il valore lasciato dalla ' +
      'prima chiamata, vi scrive 4 e restituisce 4.',
      'Istruzione 1, terza chiamata di c(&B): legge 5 da B (0xd58), vi scrive 10 e restituisce 10.',
      'Istruzione 1, quarta chiamata di c(&B): legge 10 da B (0xd58), il valore lasciato dalla ' +
      'terza chiamata, vi scrive 20 e restituisce 20.',
      'Istruzione 1, 5ª chiamata di c(&B): legge 20 da B (0xd58), il valore lasciato dalla ' +
      'quarta chiamata, vi scrive 40 e restituisce 40.',
      'Istruzione 1, 6ª chiamata di c(&B): legge 40 da B (0xd58), il valore lasciato dalla ' +
      'precedente chiamata, vi scrive 80 e restituisce 80.']);
    assert.deepEqual([step_text(many, 9), step_speech(many, 9)],
                     ['Istruzione 1: 9 (stampato).', 'Istruzione 1: 9, stampato.'],
                     'six calls are not the instruction as written');
  });

  it('words a cycle, its cells and its parts as far as they have gone', () => {
    const under_way = cycle_from([[1, 0], [2, 0x10, -3]]);
    assert.equal(cycle_title(under_way), 'Ciclo 1: B = −3, K = ? (in corso)');
    assert.equal(cycle_title(cycle_of(3, 5)), 'Ciclo 1: B = 3, K = 5');
    assert.equal(step_told(under_way, 0, true), 'Ciclo 1, in corso: B vale meno 3, K vale non ' +
                 'ancora letto. Passo 1 di 1, l’ultimo del ciclo: letta la risposta per B: ' +
                 'number1 vale meno 3.');
    assert.deepEqual([position_text(0, 10), position_text(9, 10)],
                     ['Passo 1 di 10', 'Passo 10 di 10, l’ultimo del ciclo']);
    assert.equal(address_note(0xd58), '0xd58 è l’indirizzo di B nella memoria del programma: ' +
                 'lo stesso in ogni ciclo.');
    assert.deepEqual([1, 2, 1000].map(left_out_note), [
      'Un’altra risposta rifiutata non è mostrata.',
      'Altre 2 risposte rifiutate non sono mostrate.',
      'Altre 1.000 risposte rifiutate non sono mostrate.']);
    assert.equal(stopped_note, 'Passo per passo si è fermato per un errore della pagina; il ' +
                               'dialogo continua.');
    const first_only = cycle_from([[1, 0], [2, 0x10, 3], [1, 1], [2, 0x14, 5], [4, 0xd58, 3],
                             [5, 0xd58, 3, 6]]);
    assert.deepEqual(instruction_lines(first_only),
                     [{ code: 'c(&B) * K', values: '= 6 × 5', result: null, note: '' }, null]);
    assert.equal(what_if_lines(first_only), null);
  });

  it('brackets a negative number inside a product or a sum, and no other', () => {
    assert.deepEqual(instruction_lines(cycle_of(3, 0)).map(({ values, result }) =>
      `${values} ${result}`), ['= 6 × 0 = 0', '= 6 + (−1) × 12 = −6']);
    const cycle = cycle_of(1, -1);
    assert.deepEqual(instruction_lines(cycle).map(({ values }) => values),
                     ['= 2 × (−1)', '= 2 + (−2) × 4']);
    assert.equal(step_text(cycle, 8), 'Istruzione 2: 2 + (−2) × 4 = −6 (stampato).');
    assert.deepEqual(what_if_lines(cycle_of(-2, 3)), [
      'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine (prima quella a ' +
      'destra): −8 + 2 × (−4) = −16.',
      'Se c restituisse il doppio senza cambiare B: Istruzione 1 = −4 × 3 = −12; Istruzione 2 = ' +
      '−4 + 2 × (−4) = −12.']);
    assert.deepEqual([0, 7, -7, -2147483648].map(number_text), ['0', '7', '−7', '−2147483648']);
  });

  it('shows the instruction as far as each step, the code written as the explanation writes it',
     () => {
       const cycle = cycle_of(3, 5);
       // The call made at the step in [ ], code as code in ` `.
       const shown = cycle.steps.map((_, i) => expression_parts(cycle, i)?.map(
         ({ text, kind }) => ({ mark: `[${text}]`, code: `\`${text}\``, text })[kind])
         .join('') ?? null);
       assert.deepEqual(shown, [
         null, null, 'Istruzione 1: `c(&B)` * `K`', 'Istruzione 1: [c(&B) → 6] * `K`',
         'Istruzione 1: 6 * `K` = 30', 'Istruzione 2: `c(&B)` + `(K - 1)` * `c(&B)`',
         'Istruzione 2: [c(&B) → 6] + `(K - 1)` * `c(&B)`',
         'Istruzione 2: 6 + `(K - 1)` * [c(&B) → 12]', 'Istruzione 2: 6 + `(K - 1)` * 12 = 54',
         null]);
       assert.deepEqual(instruction_lines(cycle).map(({ code }) => code),
                        ['c(&B) * K', 'c(&B) + (K - 1) * c(&B)']);
     });

  it('tells the step\'s place, and the last as the last', () => {
    assert.deepEqual([[0, 10], [8, 10], [9, 10], [0, 1]].map(([i, n]) => position_text(i, n)),
                     ['Passo 1 di 10', 'Passo 9 di 10', 'Passo 10 di 10, l’ultimo del ciclo',
                      'Passo 1 di 1, l’ultimo del ciclo']);
    const cycle = cycle_of(1, 4);
    assert.equal(step_told(cycle, 0), 'Passo 1 di 10: letta la risposta per B: number1 vale 1.');
    assert.equal(step_told(cycle_of(-1, 4), 9, true), 'Ciclo 1: B vale meno 1, K vale 4. ' +
                 'Passo 10 di 10, l’ultimo del ciclo: letta la risposta 1 a «Continuo»: un ' +
                 'altro ciclo.');
  });

  it('says why a reply was refused', () => {
    assert.deepEqual([
      { text: 'abc', cut: false }, { text: '2147483648', cut: false },
      { text: '-2147483649', cut: false }, { text: '1'.repeat(48), cut: true, length: 3000 },
      { text: '<b>x</b>', cut: false }, { text: 'a1', cut: false }, { text: '+', cut: false },
    ].map(refusal_note), [
      '«abc» non è un numero intero: la domanda si ripete.',
      '«2147483648» non è compreso tra −2147483648 e 2147483647: la domanda si ripete.',
      '«-2147483649» non è compreso tra −2147483648 e 2147483647: la domanda si ripete.',
      `«${'1'.repeat(48)}…» (3.000 caratteri) non è compreso tra −2147483648 e 2147483647: la ` +
      'domanda si ripete.',
      '«<b>x</b>» non è un numero intero: la domanda si ripete.',
      '«a1» non è un numero intero: la domanda si ripete.',
      '«+» non è un numero intero: la domanda si ripete.',
    ]);
  });

  it('counts cycles, and notes the cycles dropped only when some were, in good Italian', () => {
    assert.deepEqual([[0, 0], [1, 0], [1, 1], [2, 1], [1000, 1000], [12345, 12344]]
      .map(([count, finished]) => count_label(count, finished)),
    ['', ' (1 ciclo, in corso)', ' (1 ciclo)', ' (2 cicli, l’ultimo in corso)',
     ' (1.000 cicli)', ' (12.345 cicli, l’ultimo in corso)']);
    const cycles = (first, last) => Array.from({ length: last - first + 1 },
                                               (_, i) => ({ number: first + i }));
    const cases = [
      // kept, dropped, the page shown -> the note
      [cycles(1, 1), 0, null, ''],
      [cycles(1, 40), 0, null, ''],
      [cycles(2, 2), 1, null, 'Resta solo l’ultimo ciclo, il 2; il ciclo precedente non è più ' +
                              'mostrato.'],
      [cycles(3, 1002), 2, [903, 1002], 'Restano gli ultimi 1.000 cicli, dal 3 al 1.002; ' +
       'i 2 cicli precedenti non sono più mostrati. La tabella mostra i cicli dal 903 al 1.002.'],
      [cycles(1, 150), 0, [1, 100], 'La tabella mostra i cicli dall’1 al 100.'],
      [cycles(1, 150), 0, [11, 18], 'La tabella mostra i cicli dall’11 al 18.'],
      [cycles(1, 150), 0, [80, 88], 'La tabella mostra i cicli dall’80 all’88.'],
      [cycles(1, 150), 0, [8, 108], 'La tabella mostra i cicli dall’8 al 108.'],
      [[], 5, null, ''],
      [cycles(9, 9), 8, null, 'Resta solo l’ultimo ciclo, il 9; gli 8 cicli precedenti non ' +
                              'sono più mostrati.'],
      [cycles(12, 12), 11, null, 'Resta solo l’ultimo ciclo, il 12; gli 11 cicli precedenti ' +
                                 'non sono più mostrati.'],
      [cycles(1001, 2000), 1000, [1801, 2000], 'Restano gli ultimi 1.000 cicli, dal 1.001 ' +
       'al 2.000; i 1.000 cicli precedenti non sono più mostrati. La tabella mostra i cicli ' +
       'dal 1.801 al 2.000.'],
      [cycles(8001, 9000), 8000, [8801, 9000], 'Restano gli ultimi 1.000 cicli, ' +
       'dall’8.001 al 9.000; gli 8.000 cicli precedenti non sono più mostrati. La tabella mostra i ' +
       'cicli dall’8.801 al 9.000.'],
      [cycles(1000001, 1000001), 1000000, null, 'Resta solo l’ultimo ciclo, l’1.000.001; ' +
       'gli 1.000.000 cicli precedenti non sono più mostrati.'],
    ];
    for (const [kept, dropped, page, note] of cases)
      assert.equal(table_note(kept, dropped, page), note);
    assert.deepEqual([1, 999, 1000, 1234567].map(count_text), ['1', '999', '1.000', '1.234.567']);
  });

  it('says, wherever a product, K − 1 or a sum wraps around, its exact value and what it becomes',
     () => {
       const cases = [
         // B, K -> the first result, the second, for the eye; the second, said; what the
         // instructions written out say after their results
         [1, 4, '2 × 4 = 8', '2 + 3 × 4 = 14', '2 più 3 per 4 fa 14', ['', '']],
         [1073741824, 3,
          '−2147483648 × 3 = −6442450944, che non sta in un intero a 32 bit: diventa −2147483648',
          '−2147483648 + 2 × 0 = −2147483648', 'meno 2147483648 più 2 per 0 fa meno 2147483648',
          ['(ridotto a 32 bit)', '']],
         [2147483647, -2147483648,
          '−2 × (−2147483648) = 4294967296, che non sta in un intero a 32 bit: diventa 0',
          'K − 1 = −2147483648 − 1 = −2147483649, che non sta in un intero a 32 bit: diventa ' +
          '2147483647; 2147483647 × (−4) = −8589934588, che non sta in un intero a 32 bit: ' +
          'diventa 4; −2 + 4 = 2',
          'K meno 1, cioè meno 2147483648 meno 1 fa meno 2147483649, che non sta in un intero a ' +
          '32 bit: diventa 2147483647; 2147483647 per meno 4 fa meno 8589934588, che non sta in ' +
          'un intero a 32 bit: diventa 4; meno 2 più 4 fa 2',
          ['(ridotto a 32 bit)', '(con valori intermedi ridotti a 32 bit)']],
         [0, -2147483648, '0 × (−2147483648) = 0',
          'K − 1 = −2147483648 − 1 = −2147483649, che non sta in un intero a 32 bit: diventa ' +
          '2147483647; 2147483647 × 0 = 0; 0 + 0 = 0',
          'K meno 1, cioè meno 2147483648 meno 1 fa meno 2147483649, che non sta in un intero a ' +
          '32 bit: diventa 2147483647; 2147483647 per 0 fa 0; 0 più 0 fa 0',
          ['', '(con valori intermedi ridotti a 32 bit)']],
         [-5, 2, '−10 × 2 = −20', '−10 + 1 × (−20) = −30', 'meno 10 più 1 per meno 20 fa meno 30',
          ['', '']],
       ];
       for (const [b, k, first, second, said, notes] of cases) {
         const cycle = cycle_of(b, k);
         assert.deepEqual([step_text(cycle, 4), step_text(cycle, 8), step_speech(cycle, 8)],
                          [`Istruzione 1: ${first} (stampato).`,
                           `Istruzione 2: ${second} (stampato).`,
                           `Istruzione 2: ${said}, stampato.`], `${b} ${k}`);
         assert.deepEqual(instruction_lines(cycle).map(({ note }) => note), notes, `${b} ${k}`);
       }
       // What the what-ifs give, as the program's arithmetic would.
       assert.deepEqual(what_if_lines(cycle_of(-2147483648, 2)), [
         'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine (prima quella a ' +
         'destra): 0 + 1 × 0 = 0.',
         'Se c restituisse il doppio senza cambiare B: Istruzione 1 = 0 × 2 = 0; Istruzione 2 = ' +
         '0 + 1 × 0 = 0.']);
       // A result is marked as wrapped when a call of its instruction or its arithmetic wrapped.
       assert.deepEqual([[1, 4], [-2147483648, 2], [1073741824, 1], [0, -2147483648],
                         [536870912, 1]].map(([b, k]) => results_wrapped(cycle_of(b, k))),
                        [[false, false], [true, true], [true, true], [false, true],
                         [false, true]]);
       // In the expression: the doubling where it happens, the product at its result.
       const shown = (cycle, i) => expression_parts(cycle, i).map(({ text }) => text).join('');
       const wrapping = cycle_of(1073741824, 3);
       assert.deepEqual([3, 4].map((i) => shown(wrapping, i)), [
         'Istruzione 1: c(&B) → −2147483648 (ridotto a 32 bit) * K',
         'Istruzione 1: (−2147483648) * K = −2147483648 (ridotto a 32 bit)']);
       assert.equal(shown(cycle_of(1073741824, 1), 7),
                    'Istruzione 2: (−2147483648) + (K - 1) * c(&B) → 0 (ridotto a 32 bit)');
     });

  it('says what the page says of refused replies: cut ones with their length, the last three ' +
     'of many with how many', () => {
    const refusal = (text, cut = false, length = text.length) => ({ question: 0, text, cut,
                                                                    length });
    assert.equal(refusal_note(refusal('x'.repeat(48), true, 3000)),
                 `«${'x'.repeat(48)}…» (3.000 caratteri) non è un numero intero: la domanda si ` +
                 'ripete.');
    assert.deepEqual(refusals_spoken([refusal('abc'), refusal('-2147483649')], 2), [
      'Risposta rifiutata: abc non è un numero intero; la domanda si ripete.',
      'Risposta rifiutata: -2147483649 non è compreso tra meno 2147483648 e 2147483647; la ' +
      'domanda si ripete.']);
    assert.deepEqual(refusals_spoken([refusal('a'), refusal('b'), refusal('1'.repeat(48), true,
                                                                           70)], 1200), [
      'Il programma ha rifiutato 1.200 risposte; ecco le ultime tre.',
      'Risposta rifiutata: a non è un numero intero; la domanda si ripete.',
      'Risposta rifiutata: b non è un numero intero; la domanda si ripete.',
      `Risposta rifiutata: ${'1'.repeat(48)}, e così via per 70 caratteri, non è compreso tra ` +
      'meno 2147483648 e 2147483647; la domanda si ripete.']);
    assert.deepEqual(refusals_spoken([], 0), []);
    const refused = cycle_from([[1, 0], [3, 4], [1, 2], [3, 0]], 'x\nno\n');
    assert.deepEqual(refused.steps.map((_, i) => step_speech(refused, i)), [
      'Risposta rifiutata: x non è un numero intero; la domanda su B si ripete.',
      'Risposta rifiutata: no non è un numero intero; la domanda su Continuo si ripete.']);
  });

  it('marks each step by its kind, and names the picture of memory with all it shows', () => {
    const cycle = cycle_of(-3, 5, 1, { refused: ['abc'] });
    assert.equal(cycle.steps.map(mark_text).join(''), '✗BK=c1=cc2C');
    const named = (i) => picture_label(picture_at(cycle, i));
    assert.deepEqual([0, 3, 4, 8].map(named), [
      'Variabili globali: number1, all’indirizzo 0x10, non ancora scritto in questo ciclo; ' +
      'number2, all’indirizzo 0x14, non ancora scritto in questo ciclo; B, all’indirizzo ' +
      '0xd58, non ancora scritto in questo ciclo. c non è in esecuzione. Risposta rifiutata: ' +
      'nessuna cella cambia.',
      'Variabili globali: number1, all’indirizzo 0x10, vale meno 3; number2, all’indirizzo ' +
      '0x14, vale 5; B, all’indirizzo 0xd58, vale meno 3. c non è in esecuzione.',
      'Variabili globali: number1, all’indirizzo 0x10, vale meno 3; number2, all’indirizzo ' +
      '0x14, vale 5; B, all’indirizzo 0xd58, vale meno 6; prima valeva meno 3. c è in ' +
      'esecuzione: il suo parametro x vale 0xd58, l’indirizzo di B; c vi legge meno 3 e vi ' +
      'scrive meno 6.',
      'Variabili globali: number1, all’indirizzo 0x10, vale meno 3; number2, all’indirizzo ' +
      '0x14, vale 5; B, all’indirizzo 0xd58, vale meno 12; prima valeva meno 6. c è in ' +
      'esecuzione: il suo parametro x vale 0xd58, l’indirizzo di B; c vi legge meno 6 e vi ' +
      'scrive meno 12.']);
    const wrapping = cycle_of(1073741824, 1);
    assert.match(picture_label(picture_at(wrapping, 3)),
                 /B, all’indirizzo 0xd58, vale meno 2147483648, ridotto a 32 bit; prima valeva /);
  });

  it('words what the program would never log so, as far as it can: a result printed twice, ' +
     'one without calls, values not all known', () => {
    // A result printed twice: each step says its own value, and only the
    // one that is the cycle's result is written out with its values.
    const twice = cycle_from([[1, 0], [2, 0x10, 3], [1, 1], [2, 0x14, 5], [4, 0xd58, 3],
                              [5, 0xd58, 3, 6], [6, 1, 9], [6, 1, 30]]);
    const shown = (cycle, i) => expression_parts(cycle, i).map(({ text }) => text).join('');
    assert.deepEqual([4, 5].map((i) => [step_text(twice, i), step_speech(twice, i),
                                        shown(twice, i)]), [
      ['Istruzione 1: 9 (stampato).', 'Istruzione 1: 9, stampato.', 'Istruzione 1: 6 * K = 9'],
      ['Istruzione 1: 6 × 5 = 30 (stampato).', 'Istruzione 1: 6 per 5 fa 30, stampato.',
       'Istruzione 1: 6 * K = 30']]);
    // Of a product that wraps around, only the result that is the cycle's says so.
    const wrapping_twice = cycle_from([[1, 0], [2, 0x10, 1073741824], [1, 1], [2, 0x14, 3],
                                       [4, 0xd58, 1073741824],
                                       [5, 0xd58, 1073741824, -2147483648], [6, 1, 5],
                                       [6, 1, -2147483648]]);
    assert.deepEqual([4, 5].map((i) => shown(wrapping_twice, i)), [
      'Istruzione 1: (−2147483648) * K = 5',
      'Istruzione 1: (−2147483648) * K = −2147483648 (ridotto a 32 bit)']);
    const no_calls = cycle_from([[1, 0], [2, 0x10, 3], [1, 1], [2, 0x14, 5], [6, 1, 9]]);
    assert.deepEqual([step_text(no_calls, 2), shown(no_calls, 2), results_wrapped(no_calls)],
                     ['Istruzione 1: 9 (stampato).', 'Istruzione 1: c(&B) * K = 9',
                      [false, false]]);
    // A doubling that wraps around, its result not yet printed: nothing said of it yet.
    const under_way = cycle_from([[1, 0], [2, 0x10, 1073741824], [1, 1], [2, 0x14, 3],
                                  [4, 0xd58, 1073741824], [5, 0xd58, 1073741824, -2147483648]]);
    assert.deepEqual(instruction_lines(under_way), [
      { code: 'c(&B) * K', values: '= −2147483648 × 3', result: null, note: '' }, null]);
    assert.deepEqual(results_wrapped(cycle_from([[1, 0], [2, 0x10, 3]])), [false, false]);
    assert.equal(wrapped_note, '* Il valore esatto non sta in un intero a 32 bit: il programma ' +
                 'stampa quello ridotto a 32 bit.');
  });

  it('writes out a negative K − 1 in brackets, and leaves it out when only what follows wraps',
     () => {
       const cycle = cycle_of(268435457, -1);
       assert.equal(step_text(cycle, 8), 'Istruzione 2: (−2) × 1073741828 = −2147483656, che ' +
                    'non sta in un intero a 32 bit: diventa 2147483640; 536870914 + 2147483640 = ' +
                    '2684354554, che non sta in un intero a 32 bit: diventa −1610612742 ' +
                    '(stampato).');
       assert.equal(step_speech(cycle, 8), 'Istruzione 2: meno 2 per 1073741828 fa meno ' +
                    '2147483656, che non sta in un intero a 32 bit: diventa 2147483640; ' +
                    '536870914 più 2147483640 fa 2684354554, che non sta in un intero a 32 bit: ' +
                    'diventa meno 1610612742, stampato.');
     });

  it('asks what c reads at a call without saying it, and names the picture that keeps it back',
     () => {
       const cycle = cycle_of(1, 4);
       assert.deepEqual([call_question_text(cycle, 7), call_question_text(cycle, 3, true),
                         call_question_told(cycle, 6)], [
         'Istruzione 2, seconda chiamata di c(&B): che valore legge da B (0xd58)?',
         'Istruzione 1, c con l’indirizzo di B: che valore legge da B?',
         'Passo 7 di 10: istruzione 2, prima chiamata di c con l’indirizzo di B: che valore ' +
         'legge da B?']);
       assert.equal(picture_label(hide_read(picture_at(cycle, 7))), 'Variabili globali: ' +
                    'number1, all’indirizzo 0x10, vale 1; number2, all’indirizzo 0x14, vale 4; ' +
                    'B, all’indirizzo 0xd58, il cui valore è da prevedere. c è in esecuzione: il ' +
                    'suo parametro x vale 0xd58, l’indirizzo di B.');
       // A cycle under way, K's cell not yet known; a call on an address no cell has.
       assert.equal(picture_label(picture_at(cycle_from([[1, 0], [2, 0x10, 3]]), 0)),
                    'Variabili globali: number1, all’indirizzo 0x10, vale 3; number2, non ancora ' +
                    'scritto in questo ciclo; B, non ancora scritto in questo ciclo. c non è in ' +
                    'esecuzione.');
       const elsewhere = cycle_from([[1, 0], [2, 0x10, 3], [1, 1], [2, 0x14, 5], [4, 0xd58, 3],
                                     [5, 0x40, 6, 12]]);
       assert.equal(picture_label(picture_at(elsewhere, 3)).split('. ')[1], 'c è in esecuzione: ' +
                    'il suo parametro x vale 0x40; c vi legge 6 e vi scrive 12.');
     });

  it('keeps back the values after a step whose read is asked, and says what comes after', () => {
    const cycle = cycle_of(1, 4);
    assert.deepEqual(cycle.steps.map((_, i) => [kept_back_text(cycle, i),
                                                kept_back_text(cycle, i, true)]).slice(3), [
      ['Istruzione 1, c(&B): dopo la risposta.',
       'Istruzione 1, c con l’indirizzo di B: dopo la risposta.'],
      ['Istruzione 1: il risultato, dopo la risposta.',
       'Istruzione 1: il risultato, dopo la risposta.'],
      ['Istruzione 2: B = number1, quindi B torna a 1.',
       'Istruzione 2: B torna al valore di number1, cioè 1.'],
      ['Istruzione 2, prima chiamata di c(&B): dopo la risposta.',
       'Istruzione 2, prima chiamata di c con l’indirizzo di B: dopo la risposta.'],
      ['Istruzione 2, seconda chiamata di c(&B): dopo la risposta.',
       'Istruzione 2, seconda chiamata di c con l’indirizzo di B: dopo la risposta.'],
      ['Istruzione 2: il risultato, dopo la risposta.',
       'Istruzione 2: il risultato, dopo la risposta.'],
      ['Letta la risposta 1 a «Continuo»: un altro ciclo.',
       'Letta la risposta 1 a «Continuo»: un altro ciclo.']]);
    assert.deepEqual(instruction_lines(cycle, true), [
      { code: 'c(&B) * K', values: '(i valori, dopo la risposta)', result: null, note: '' },
      { code: 'c(&B) + (K - 1) * c(&B)', values: '(i valori, dopo la risposta)', result: null,
        note: '' }]);
    assert.deepEqual(what_if_lines(cycle, true), ['Dopo la risposta.']);
    assert.equal(what_if_lines(cycle).length, 2);
    assert.equal(what_if_lines(cycle_from([[1, 0], [2, 0x10, 1]]), true), null);
  });

  it('says what an instruction computed: each call\'s value, then the arithmetic', () => {
    const cycle = cycle_of(-5, 2);
    assert.deepEqual([0, 1].flatMap((i) => [computed_text(cycle, i),
                                            computed_text(cycle, i, true)]), [
      'la chiamata c(&B) dà −10: −10 × 2 = −20',
      'la chiamata di c con l’indirizzo di B dà meno 10: meno 10 per 2 fa meno 20',
      'la prima chiamata di c(&B) dà −10, la seconda −20: −10 + 1 × (−20) = −30',
      'la prima chiamata di c con l’indirizzo di B dà meno 10, la seconda meno 20: meno 10 più ' +
      '1 per meno 20 fa meno 30']);
    assert.equal(computed_text(cycle_from([[1, 0], [2, 0x10, 1]]), 0), '');
  });
});
