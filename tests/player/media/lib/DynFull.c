/* A library with every function of the test group. */
int hvk_dyn_one(void)
{
    return 1;
}
int hvk_dyn_two(void)
{
    return 2;
}
int hvk_dyn_three(void)
{
    return 3;
}
