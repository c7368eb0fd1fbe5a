/* The test group's library without its last function. */
int hvk_dyn_one(void)
{
    return 11;
}
int hvk_dyn_two(void)
{
    return 12;
}
