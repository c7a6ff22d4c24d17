/* Preloaded into the processes of the AddressSanitizer run: libraries that a
 * program unloads (Mesa's driver, when mpv ends its video output) stay
 * mapped, so that a leak report still names the library that allocated. */
int dlclose(void *bibliotheque)
{
    (void)bibliotheque;
    return 0;
}
