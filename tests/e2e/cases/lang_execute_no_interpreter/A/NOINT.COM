#!/no/such/shell
echo NOINT
