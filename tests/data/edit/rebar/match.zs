# Bars whose contents match their meters: the rebar leaves every byte and no undo entry, also
# from a later bar of a score with notes.
new 1
enter note 0 0 0 0 2
enter note 0 0 960 2 2
save match.zel
at 0
cmd 34010
state
same match.zel
at 5
cmd 34010
state
same match.zel
