/* Holds an fcntl write lock on a file, as the framework's machine-wide single-instance guard
   does, until it is killed: "hold-lock FILE" creates the file if needed, takes the lock, then
   prints one line and waits. */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "Aufruf: %s DATEI\n", argv[0]);
        return 2;
    }

    const int fd = open (argv[1], O_RDWR | O_CREAT, 0644);

    if (fd < 0)
    {
        perror (argv[1]);
        return 1;
    }

    struct flock lock;
    memset (&lock, 0, sizeof (lock));
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;

    if (fcntl (fd, F_SETLKW, &lock) != 0)
    {
        perror ("fcntl");
        return 1;
    }

    printf ("gesperrt\n");
    fflush (stdout);

    for (int i = 0; i < 300; ++i)
        sleep (1);

    return 0;
}
