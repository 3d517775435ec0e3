# File > Edit Library > 和弦: the chord library dialog, cancelled and confirmed with nothing
# changed; the score keeps every byte either way.
new 1
save before.zel
answer cancel dialog
cmd 32811
answer ok dialog
cmd 32811
same before.zel
state
