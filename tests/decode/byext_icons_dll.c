/* A program file that carries icon resources for the program-icon tests.
   The tests load it as a data file only, so this function never runs. */
__declspec(dllexport) int velisk_test_icons_marker(void)
{
    return 1;
}
