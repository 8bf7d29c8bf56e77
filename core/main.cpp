// The program's entry point. The platform layer (sys_posix.cpp) does the work.
int Sys_Main(int argc, char** argv);

int main(int argc, char** argv)
{
    return Sys_Main(argc, argv);
}
