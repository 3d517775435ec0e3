# Score > Symbol Map: cancelled, the score keeps every byte and is not marked changed; confirmed
# with nothing mapped, the score takes its map back unchanged and is marked changed, with no
# undo step (the map is not an undoable edit).
new 1
save before.zel
state
answer cancel dialog
cmd 33016
same before.zel
state
answer ok dialog
cmd 33016
state
