#!/usr/bin/env python3
"""Writes PanelSmith's window pictures (pict/*.wgtw) from the layouts below."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'pict')


def record(cls, level, name, **keys):
    lines = [cls, str(level), name]
    for k, v in keys.items():
        key = {'text': '3011', 'onoff': '8000', 'fillc': 'fill'}.get(k, k)
        v = str(v)
        lines.append(key)
        lines.append(v[:18])
        v = v[18:]
        while v:
            lines.append('+')
            lines.append(v[:18])
            v = v[18:]
    return lines


def write(name, records):
    with open(os.path.join(OUT, name + '.wgtw'), 'w', encoding='utf-8') as f:
        for r in records:
            f.write('\n'.join(r) + '\n')


def tools():
    r = [record('PtWindow', 1, 'Tools', pos='0,0', dim='236,560', data='#29780',
                wtitle='Panel Smith Tools')]
    x = 4
    for name, msg, text in [('MFile', 29680, 'Файл'), ('DMode', 29685, 'Режим'),
                            ('MEdit', 29684, 'Правка'), ('MTool', 29681, 'Средства')]:
        r.append(record('PtButton', 2, name, pos=f'{x},4', dim='80,22', data=f'#{msg}', text=text))
        x += 82
    y = 30
    edit = [('ToBack', 29850), ('ToFront', 29851), ('Undo', 29852), ('Paste', 29853),
            ('Copy', 29854), ('Cut', 29855)]
    for i, (name, msg) in enumerate(edit):
        r.append(record('PtButton', 2, name, pos=f'{4 + (i % 3) * 108},{y + (i // 3) * 24}',
                        dim='106,22', data=f'#{msg}', text=name))
    y += 52
    r.append(record('PtLabel', 2, 'LStroke', pos=f'4,{y}', dim='90,22', data='#29840',
                    text='Stroke :'))
    r.append(record('PtButton', 2, 'Stroke', pos=f'96,{y}', dim='50,22', fill='0x000000'))
    r.append(record('PtLabel', 2, 'LFill', pos=f'170,{y}', dim='90,22', data='#29841',
                    text='Fill :'))
    r.append(record('PtButton', 2, 'Fill', pos=f'262,{y}', dim='50,22', fill='0xFFFFFF'))
    y += 26
    r.append(record('PtLabel', 2, 'LWidth', pos=f'4,{y}', dim='90,22', data='#29842',
                    text='Line Width'))
    r.append(record('PtNumericInteger', 2, 'LineThickness', pos=f'96,{y}', dim='60,22'))
    r.append(record('PtToggleButton', 2, 'FillOnOff', pos=f'170,{y}', dim='150,22',
                    data='#29843', text='No Fill'))
    y += 28
    tools = [('Line', 29860), ('Poly', 29861), ('Box', 29862), ('Bevel', 29863),
             ('Circle', 29864), ('ArcChord', 29865), ('ArcPie', 29866), ('Arc', 29867),
             ('Bezier', 29868), ('Text', 29869), ('Gog', 29870), ('Symbol', 29871),
             ('Dial', 29872), ('Bar', 29873), ('Pipe', 29874)]
    for i, (name, msg) in enumerate(tools):
        r.append(record('PtToggleButton', 2, name,
                        pos=f'{4 + (i % 3) * 108},{y + (i // 3) * 24}', dim='106,22',
                        data=f'#{msg}', text=name))
    y += 5 * 24 + 4
    for i, (name, msg) in enumerate([('DoGroup', 29880), ('UnGroup', 29881)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 162},{y}', dim='160,22',
                        data=f'#{msg}', text=name))
    y += 26
    for i, (name, msg) in enumerate([('Draw', 29885), ('Edit', 29886), ('Dynamic', 29887)]):
        r.append(record('PtToggleButton', 2, name, pos=f'{4 + i * 108},{y}', dim='106,22',
                        data=f'#{msg}', text=name))
    y += 28
    for i, name in enumerate(['X', 'Y', 'W', 'H']):
        r.append(record('PtLabel', 2, 'L' + name, pos=f'{4 + i * 81},{y}', dim='16,22', text=name))
        r.append(record('PtText', 2, name, pos=f'{20 + i * 81},{y}', dim='60,22'))
    y += 26
    for i, (name, msg) in enumerate([('Back', 29882), ('Forward', 29883)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 162},{y}', dim='160,22',
                        data=f'#{msg}', text=name))
    y += 26
    for i, (name, msg) in enumerate([('Rotate', 29889), ('Hflip', 29890), ('Vflip', 29891)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 108},{y}', dim='106,22',
                        data=f'#{msg}', text=name))
    y += 26
    r.append(record('PtToggleButton', 2, 'EnterGrp', pos=f'4,{y}', dim='200,22', data='#29845',
                    text='Enter Groups'))
    r.append(record('PtNumericInteger', 2, 'SelGobID', pos=f'220,{y}', dim='106,22'))
    y += 26
    r.append(record('PtLabel', 2, 'str_GOBType', pos=f'4,{y}', dim='200,22', text=''))
    r.append(record('PtButton', 2, 'Pref', pos=f'220,{y}', dim='106,22', data='#29888',
                    text='Pref'))
    y += 26
    r[0] = record('PtWindow', 1, 'Tools', pos='0,0', dim=f'332,{y}', data='#29780',
                  wtitle='Panel Smith Tools')
    write('Tools', r)


def draw_frame():
    write('DrawFrame', [record('PtWindow', 1, 'DrawFrame', pos='240,0', dim='800,600',
                               fill='0xC0C0C0', wtitle='PanelSmith')])


def pref():
    r = [record('PtWindow', 1, 'PrefDialog', pos='100,100', dim='300,190', data='#29770',
                wtitle='Preferences')]
    r.append(record('PtLabel', 2, 'LX', pos='8,8', dim='150,22', data='#29771', text='X grid'))
    r.append(record('PtNumericInteger', 2, 'XGrid', pos='160,8', dim='80,22'))
    r.append(record('PtLabel', 2, 'LY', pos='8,34', dim='150,22', data='#29772', text='Y grid'))
    r.append(record('PtNumericInteger', 2, 'YGrid', pos='160,34', dim='80,22'))
    r.append(record('PtToggleButton', 2, 'GridState', pos='8,60', dim='150,22', data='#29773',
                    text='Grid'))
    r.append(record('PtLabel', 2, 'LGC', pos='8,86', dim='150,22', data='#29774',
                    text='Grid colour'))
    r.append(record('PtButton', 2, 'GridColor', pos='160,86', dim='40,22', fill='0x000000'))
    r.append(record('PtLabel', 2, 'LBG', pos='8,112', dim='150,22', data='#29775',
                    text='Background'))
    r.append(record('PtButton', 2, 'BGColor', pos='160,112', dim='40,22', fill='0xC0C0C0'))
    for i, (name, msg) in enumerate([('GApply', 30241), ('GCancel', 30392), ('LoadPref', 29776),
                                     ('SavePref', 29777)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 74},150', dim='70,26',
                        data=f'#{msg}', text=name))
    write('PrefDialog', r)


def gog():
    r = [record('PtWindow', 1, 'GogSelect', pos='100,100', dim='420,330', data='#29670',
                wtitle='Groups')]
    r.append(record('PtText', 2, 'GogFile', pos='4,4', dim='412,24'))
    for i, d in enumerate([1, 2, 4, 8, 10, 16]):
        r.append(record('PtButton', 2, f'gd{d}', pos=f'{4 + i * 50},32', dim='46,22', text=f'/{d}'))
    r.append(record('PtRaw', 2, 'GogArea', pos='4,58', dim='412,268', fill='0xC0C0C0'))
    write('GogSelect', r)


if __name__ == '__main__':
    tools()
    draw_frame()
    pref()
    gog()
