/* The same dialogue in plain C with the standard library's stdio, as a
   yardstick for the benchmark: globals, printf for every text, scanf("%d")
   for every read, exit(0). Compiled with -fwrapv so that its wrap-around is
   defined. It is right on valid input only. */
#include <stdio.h>
#include <stdlib.h>

int B, number1, number2, t;

int c(int* x)
{
    *x = *x * 2;
    return *x;
}

int main(void)
{
    do {
        printf("Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n"
               " con algoritmo foglio excel: ");
        scanf("%d", &number1);
        printf("Inserisci il valore dell'intero K, preferibilmente (4): ");
        scanf("%d", &number2);
        B = number1;
        printf("Istruzione 1: %d\n", c(&B) * number2);
        B = number1;
        int r1 = c(&B);
        int k_minus_1 = number2 - 1;
        int r2 = c(&B);
        printf("Istruzione 2: %d\n", r1 + k_minus_1 * r2);
        printf("Continuo (0 to exit and 1 to continue)? ");
        scanf("%d", &t);
    } while (t == 1);
    exit(0);
}
