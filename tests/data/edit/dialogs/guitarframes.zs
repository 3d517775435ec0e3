# File > Edit Library > 吉他指法: the guitar frame dialog on the library, cancelled and confirmed
# with nothing changed; the score keeps every byte either way.
new 1
save before.zel
answer cancel dialog
cmd 32814
answer ok dialog
cmd 32814
same before.zel
state
